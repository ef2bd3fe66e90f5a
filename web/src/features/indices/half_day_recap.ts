// The half-day recap's rows as the widget shows them, from the recap files' rows.
import type { ActivityFigures } from "../../context/stores/half_day_store";

export interface ForeignRow {
  no: number;
  code: string;
  foreignBuy: number;
  foreignSell: number;
  netForeign: number;
}

export interface TopBrokerRow {
  no: number;
  code: string;
  name: string;
  status: string;
  value: number;
  volume: number;
  frequency: number;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === "object" ? (v as Rec) : {});
const num = (v: unknown) => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const text = (v: unknown) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

/** The rows of a net foreign list, numbered from 1; a row without its net takes buy − sell. */
export function foreignRows(rows: readonly unknown[]): ForeignRow[] {
  return rows.map((raw, i) => {
    const r = rec(raw);
    const foreignBuy = num(r.fbuy);
    const foreignSell = num(r.fsell);
    return { no: i + 1, code: text(r.code), foreignBuy, foreignSell, netForeign: r.fnet === undefined ? foreignBuy - foreignSell : num(r.fnet) };
  });
}

/** The top brokers, numbered in the file's order. */
export function topBrokerRows(rows: readonly unknown[]): TopBrokerRow[] {
  return rows.map((raw, i) => {
    const r = rec(raw);
    return { no: i + 1, code: text(r.code), name: text(r.name), status: text(r.bstatus), value: num(r.value), volume: num(r.volume), frequency: num(r.freq) };
  });
}

/** The share of `part` in the total as "12,34%"; 0 when there is no total. */
export function shareText(part: number, total: number): string {
  const percent = total === 0 ? 0 : (part / total) * 100;
  return `${percent.toFixed(2).replace(".", ",")}%`;
}

/** The net foreign line: "Buy" only for a positive net; 0 reads as a sale. */
export const netForeignLabel = (figures: Pick<ActivityFigures, "FChange">) => `Net Foreign ${figures.FChange > 0 ? "Buy" : "Sell"} (All Market)`;

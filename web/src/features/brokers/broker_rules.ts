// The rules of the broker widgets that hold no drawing: the filters' codes, the two-sided tables
// (buyers beside sellers, sorted together), the top broker's numbered fields, and the broker
// flow's period code, lines and labels.
import { addMonths, SHORT_MONTHS, sameDay } from "../../components/pickers/date_rules";
import type { PickOption } from "../../components/forms/pick_list";

export const CATEGORY_OPTIONS: PickOption[] = [
  { value: "A", label: "All" },
  { value: "F", label: "Foreign" },
  { value: "D", label: "Domestik" },
];

export const TRADE_OPTIONS: PickOption[] = [
  { value: "A", label: "All" },
  { value: "R", label: "Regular" },
  { value: "T", label: "Tunai" },
  { value: "N", label: "Nego" },
];

export const NEGO = "N";

/** The code colour of a broker: local brokers blue, any other purple. */
export const brokerColour = (type: string | undefined) => (String(type ?? "").toLowerCase() === "local" ? "#47A9FF" : "#C892C2");

// ---------------------------------------------------------------- the two-sided tables

/** Choosing "Nego" turns the net flag off and keeps what it was; leaving "Nego" gives it back. */
export function netAfterTrade(
  state: { trade: string; isNet: boolean; kept: boolean | null },
  trade: string,
): { trade: string; isNet: boolean; kept: boolean | null } {
  if (trade === NEGO && state.trade !== NEGO) return { trade, isNet: false, kept: state.isNet };
  if (trade !== NEGO && state.trade === NEGO) return { trade, isNet: state.kept ?? state.isNet, kept: null };
  return { ...state, trade };
}

export interface PairedRow<S> {
  no: number;
  buy?: S;
  sell?: S;
}

/** Row i holds buyer i and seller i, as many rows as the longer list. */
export function pairRows<S>(buyer: readonly S[], seller: readonly S[]): PairedRow<S>[] {
  const n = Math.max(buyer.length, seller.length);
  return Array.from({ length: n }, (_, i) => ({ no: i + 1, buy: buyer[i], sell: seller[i] }));
}

const sortValue = (v: unknown): number | string => {
  if (typeof v === "number") return Math.abs(v);
  const n = Number(v);
  return v !== "" && v !== null && v !== undefined && Number.isFinite(n) ? Math.abs(n) : String(v ?? "");
};

function compare(a: unknown, b: unknown): number {
  const x = sortValue(a);
  const y = sortValue(b);
  if (typeof x === "number" && typeof y === "number") return x - y;
  return String(x).localeCompare(String(y));
}

/** Both lists sorted by one field (numbers by their absolute value, texts alphabetically); null keeps the server's order. */
export function sortSides<S extends object>(
  buyer: readonly S[],
  seller: readonly S[],
  sort: { field: keyof S; desc: boolean } | null,
): { buyer: S[]; seller: S[] } {
  if (!sort) return { buyer: [...buyer], seller: [...seller] };
  const by = (list: readonly S[]) =>
    list
      .map((row, i) => ({ row, i }))
      .sort((a, b) => (sort.desc ? compare(b.row[sort.field], a.row[sort.field]) : compare(a.row[sort.field], b.row[sort.field])) || a.i - b.i)
      .map((e) => e.row);
  return { buyer: by(buyer), seller: by(seller) };
}

/** A sorted column's id ("buy.value", "sell.freq") as the field both lists sort by. */
export function sideSort<S extends object>(sorting: ReadonlyArray<{ id: string; desc: boolean }>): { field: keyof S; desc: boolean } | null {
  const first = sorting[0];
  if (!first) return null;
  const field = first.id.split(".")[1];
  return field ? { field: field as keyof S, desc: first.desc } : null;
}

// ---------------------------------------------------------------- top broker

export type NumberedRow = Record<string, string | number>;

export interface TopBrokerRow {
  code: string;
  name: string;
  type: string;
  net: number;
  buy: number;
  sell: number;
  totalValue: number;
  totalVolume: number;
  totalFreq: number;
}

const num = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
};

/** The history's numbered rows as the table's rows, with the totals of value, volume and frequency, by total value. */
export function topBrokerRows(data: readonly NumberedRow[] | undefined): TopBrokerRow[] {
  return (data ?? [])
    .map((r) => ({
      code: String(r["1"] ?? ""),
      name: String(r["2"] ?? ""),
      type: String(r["10"] ?? ""),
      net: num(r["3"]),
      buy: num(r["4"]),
      sell: num(r["5"]),
      totalValue: num(r["4"]) + num(r["5"]),
      totalVolume: num(r["6"]) + num(r["7"]),
      totalFreq: num(r["8"]) + num(r["9"]),
    }))
    .sort((a, b) => b.totalValue - a.totalValue);
}

// ---------------------------------------------------------------- broker flow

export const FLOW_INVESTORS: PickOption[] = [
  { value: "X", label: "All" },
  { value: "A", label: "Foreign" },
  { value: "I", label: "Domestic" },
];

export const FLOW_PERIODS = ["1D", "1W", "1M", "3M", "YTD", "1Y"] as const;
export type FlowPeriod = (typeof FLOW_PERIODS)[number];

export const FLOW_PALETTE = ["#3B82F6", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899", "#14B8A6", "#F97316", "#6366F1", "#84CC16", "#06B6D4", "#A855F7"];
export const PRICE_LINE = "Price";
export const MAX_FLOW_LINES = 8;

const DAY_MS = 86_400_000;
const daysBetween = (from: Date, to: Date) => Math.round((Date.UTC(to.getFullYear(), to.getMonth(), to.getDate()) - Date.UTC(from.getFullYear(), from.getMonth(), from.getDate())) / DAY_MS);

/** The range a period button sets, ending on the last market date. */
export function periodRange(period: FlowPeriod, last: Date): { from: Date; to: Date } {
  const to = new Date(last.getFullYear(), last.getMonth(), last.getDate());
  switch (period) {
    case "1D":
      return { from: to, to };
    case "1W":
      return { from: new Date(to.getTime() - 7 * DAY_MS), to };
    case "1M":
      return { from: addMonths(to, -1), to };
    case "3M":
      return { from: addMonths(to, -3), to };
    case "YTD":
      return { from: new Date(to.getFullYear(), 0, 1), to };
    case "1Y":
      return { from: addMonths(to, -12), to };
  }
}

/** The period code a range is sent as: "R" unless it ends on the last market date and matches a period (later rules win). */
export function flowPeriodCode(from: Date, to: Date, last: Date | null, today: Date = new Date()): string {
  if (!last || !sameDay(to, last)) return "R";
  const span = daysBetween(from, to);
  const sameDayOfMonth = from.getDate() === to.getDate();
  let code = "R";
  if (span === 0) code = "1D";
  if (span === 7) code = "1W";
  if (span >= 28 && span <= 31 && sameDayOfMonth) code = "1M";
  if (span >= 84 && span <= 93 && sameDayOfMonth) code = "3M";
  if (from.getFullYear() === today.getFullYear() && from.getMonth() === 0 && from.getDate() === 1) code = "YTD";
  if ((span === 365 || span === 366) && sameDayOfMonth) code = "1Y";
  return code;
}

/** The period button the range equals, or null. */
export function selectedPeriod(from: Date, to: Date, last: Date | null): FlowPeriod | null {
  if (!last) return null;
  return FLOW_PERIODS.find((p) => {
    const r = periodRange(p, last);
    return sameDay(r.from, from) && sameDay(r.to, to);
  }) ?? null;
}

export interface FlowAnswer {
  stock?: string;
  brokers?: string[];
  data?: Array<{ dateTime: string; price: number; brokers?: Array<{ code: string; value: number; volume: number }> }>;
}

const two = (n: number) => String(n).padStart(2, "0");

/** A point's x label: its time for one day, day, month, year and time up to a week, else day, month and year. */
export function flowLabel(dateTime: string, spanDays: number): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(dateTime);
  if (!m) return dateTime;
  const day = `${Number(m[3])} ${SHORT_MONTHS[Number(m[2]) - 1]} ${m[1]}`;
  const time = m[4] ? `${m[4]}:${m[5]}` : "00:00";
  if (spanDays === 0) return time;
  if (spanDays <= 7) return `${day} ${time}`;
  return day;
}

export interface FlowSeries {
  code: string;
  colour: string;
  values: number[];
}

/** The broker lines of an answer for the shown codes (ascending), each point's value or volume, 0 where it lacks the broker. */
export function flowSeries(answer: FlowAnswer | null, codes: readonly string[], measure: "value" | "volume"): FlowSeries[] {
  const points = answer?.data ?? [];
  return [...codes].sort().map((code, i) => ({
    code,
    colour: FLOW_PALETTE[i % FLOW_PALETTE.length],
    values: points.map((p) => Number(p.brokers?.find((b) => b.code === code)?.[measure] ?? 0) || 0),
  }));
}

/** Lowest and highest price of an answer; null without points. */
export function priceRange(answer: FlowAnswer | null): { min: number; max: number } | null {
  const prices = (answer?.data ?? []).map((p) => Number(p.price)).filter(Number.isFinite);
  return prices.length ? { min: Math.min(...prices), max: Math.max(...prices) } : null;
}

export { daysBetween, two };

// The account's position in each stock the sell forms show (get_acc_stock_pos), by account and
// stock, for this window.
import { pageStore } from "../../context/stores/store_kit";
import { getAccStockPos } from "./api/acc_stock_pos";
import type { Position } from "./order_rules";

export interface PositionState {
  positions: Record<string, Position | null>;
  loadPosition(account: string, stockCode: string): Promise<void>;
}

export const positionKey = (account: string, stockCode: string) => `${account}/${stockCode}`;

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** The position of the answer, whichever list member carries it; null for none. */
export function readPosition(answer: unknown, stockCode: string): Position | null {
  const a = answer as Record<string, unknown> | null;
  const list = Array.isArray(a) ? a : Array.isArray(a?.data) ? a.data : Array.isArray(a?.stockPosInfo) ? a.stockPosInfo : a ? [a] : [];
  const row = (list as Array<Record<string, unknown>>).find((r) => !r.instrCode || r.instrCode === stockCode);
  if (!row || row.sellQty === undefined) return null;
  return { sellQty: num(row.sellQty), instrQty: num(row.instrQty), avgPrice: num(row.avgPrice), uglv: num(row.uglv), pct: num(row.pct), glpct: num(row.glpct) };
}

export const usePositionStore = pageStore<PositionState>({ name: "order_position_state" }, (set, get) => ({
  positions: {},
  async loadPosition(account, stockCode) {
    if (!account || !stockCode) return;
    try {
      const position = readPosition(await getAccStockPos(account, stockCode), stockCode);
      set({ positions: { ...get().positions, [positionKey(account, stockCode)]: position } });
    } catch (e) {
      console.error("Failed invoke get account stock position", e);
    }
  },
}));

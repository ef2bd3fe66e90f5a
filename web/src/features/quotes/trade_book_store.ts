// The stock detail's last trade-book answers per stock, for its three views; at most 50 stocks
// each, the earliest added leaving first.
import { pageStore } from "../../context/stores/store_kit";

export const CACHE_LIMIT = 50;

/** Adds or replaces (keeping its place) and drops the earliest added past the limit. */
export function withCached<T>(map: Record<string, T>, code: string, answer: T, limit = CACHE_LIMIT): Record<string, T> {
  const next = { ...map, [code]: answer };
  const keys = Object.keys(next);
  for (const k of keys.slice(0, Math.max(0, keys.length - limit))) delete next[k];
  return next;
}

export interface TradeBookState {
  chart: Record<string, unknown>;
  price: Record<string, unknown>;
  time: Record<string, unknown>;
  setChart(code: string, answer: unknown): void;
  setPrice(code: string, answer: unknown): void;
  setTime(code: string, answer: unknown): void;
}

export const createTradeBookStore = () =>
  pageStore<TradeBookState>({ name: "trade_book_state" }, (set) => ({
    chart: {},
    price: {},
    time: {},
    setChart: (code, answer) => set((s) => ({ chart: withCached(s.chart, code, answer) })),
    setPrice: (code, answer) => set((s) => ({ price: withCached(s.price, code, answer) })),
    setTime: (code, answer) => set((s) => ({ time: withCached(s.time, code, answer) })),
  }));

export const useTradeBookStore = createTradeBookStore();

// The figures of the stock detail's market sections: the trade book by price and by time as the
// tables show them, and the daily prices from the day candles.

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const record = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(record) : []);

const PRICE_KEYS = ["price", "totalLot", "totalFreq", "buyLot", "sellLot", "buyFreq", "sellFreq", "preLot", "preFreq", "postLot", "postFreq"] as const;
const PRICE_TOTALS = ["totalLot", "totalFreq", "totalBuyLot", "totalSellLot", "totalBuyFreq", "totalSellFreq", "totalPreLot", "totalPreFreq", "totalPostLot", "totalPostFreq"] as const;
export type PriceRow = Record<(typeof PRICE_KEYS)[number], number>;
export type PriceSummary = Record<(typeof PRICE_TOTALS)[number], number>;
export interface TradeBookByPrice {
  rows: PriceRow[];
  summary: PriceSummary;
}

const numbers = <K extends string>(keys: readonly K[], from: Record<string, unknown>) =>
  Object.fromEntries(keys.map((k) => [k, num(from[k])])) as Record<K, number>;

export function tradeBookByPrice(answer: unknown): TradeBookByPrice {
  const a = record(answer);
  return { rows: list(a.histories).map((h) => numbers(PRICE_KEYS, h)), summary: numbers(PRICE_TOTALS, record(a.summary)) };
}

const TIME_KEYS = ["buyLot", "buyPercentage", "sellPercentage", "sellLot", "preLot", "preFreq", "postLot", "postFreq"] as const;
const TIME_TOTALS = ["totalBuyLot", "totalSellLot", "avgBuyPercentage", "avgSellPercentage", "totalPreLot", "totalPreFreq", "totalPostLot", "totalPostFreq"] as const;
export type TimeRow = Record<(typeof TIME_KEYS)[number], number> & { time: string };
export type TimeSummary = Record<(typeof TIME_TOTALS)[number], number>;
export interface TradeBookByTime {
  rows: TimeRow[];
  summary: TimeSummary;
}

export function tradeBookByTime(answer: unknown): TradeBookByTime {
  const a = record(answer);
  return {
    rows: list(a.histories).map((h) => ({ ...numbers(TIME_KEYS, h), time: String(h.time ?? "") })),
    summary: numbers(TIME_TOTALS, record(a.summary)),
  };
}

/** A fraction (0 to 1) as the "%Buy" and "%Sell" cells write it: "63%". */
export const percentText = (fraction: number) => `${Math.round(fraction * 100)}%`;

/** The widths (percent) of the green and red parts of a time row's bar; null: the plain grey bar. */
export function barParts(buy: number, sell: number): { buy: number; sell: number } | null {
  if (!buy && !sell) return null;
  const clamp = (f: number) => Math.min(100, Math.max(0, f * 100));
  return { buy: clamp(buy), sell: clamp(sell) };
}

export interface DailyRow {
  /** Unix seconds of the day. */
  time: number;
  open: number;
  high: number;
  low: number;
  last: number;
  change: number;
  changePercent: number;
  lot: number;
}

/**
 * The daily rows, newest first, from day candles oldest first ({time, open, high, low, close,
 * volume}): each row's change is against the day before, 0 for the first day.
 */
export function dailyRows(candles: unknown): DailyRow[] {
  const days = list(candles)
    .map((c) => ({ time: num(c.time), open: num(c.open), high: num(c.high), low: num(c.low), close: num(c.close), volume: num(c.volume ?? c.value) }))
    .sort((a, b) => a.time - b.time);
  const rows = days.map((d, i) => {
    const before = i > 0 ? days[i - 1].close : 0;
    const change = i > 0 ? d.close - before : 0;
    return {
      time: d.time,
      open: d.open,
      high: d.high,
      low: d.low,
      last: d.close,
      change,
      changePercent: i > 0 && before ? (change / before) * 100 : 0,
      lot: d.volume / 100,
    };
  });
  return rows.reverse();
}

/** "DD/MM/YYYY" of a daily bar, which stands at its date's midnight (UTC). */
export function dayText(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(d.getUTCDate())}/${two(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

/** The class of a figure against a reference: up, down or flat. */
export const against = (value: number, reference: number) => (value > reference ? "kp-sd-up" : value < reference ? "kp-sd-down" : "kp-sd-flat");

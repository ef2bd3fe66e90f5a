// The running trade's rules: history rows into trade rows, the filter as the page applies it and
// as the history query carries it, the row capacity and the filter form's time text.

export interface TradeRow {
  index?: number;
  time: string;
  board: string;
  code: string;
  price: number;
  change: number;
  changePercent: number | string;
  lot: number;
  value: number;
  buysell: string;
  action: string;
  tradeNo: string;
  buyerCode: string;
  buyerType: string;
  sellerCode: string;
  sellerType: string;
}

export interface Range {
  from?: number;
  to?: number;
}

export interface LiveTradeFilter {
  action: "all" | "buy" | "sell";
  board: "all" | "regular" | "nego" | "tunai";
  priceRange: Range;
  priceChange: Range;
  minimumLot?: number;
  buyerCode?: string;
  sellerCode?: string;
  startTime?: string;
  endTime?: string;
}

export const DEFAULT_FILTER: LiveTradeFilter = { action: "all", board: "all", priceRange: {}, priceChange: {} };

export const BOARD_CODES: Record<LiveTradeFilter["board"], string> = { all: "", regular: "RG", nego: "NG", tunai: "TN" };

/** The stock list of an empty watchlist: it matches no row. */
export const NO_STOCK = "---";

/** The stock codes of an asset-allocation answer; none when it is not the portfolio's form. */
export function allocationStocks(answer: unknown): string[] {
  const list = (answer as { StockPortfolio?: { assetAllocationList?: unknown } } | null)?.StockPortfolio?.assetAllocationList;
  return Array.isArray(list) ? list.map((r: { instrCode?: unknown }) => String(r?.instrCode ?? "")).filter(Boolean) : [];
}

export interface HistoryRow {
  tradeTime?: string;
  boardCode?: string;
  secCode?: string;
  price?: number;
  change?: number;
  changepct?: number | string | null;
  volume?: number;
  volumeLot?: number;
  tradeNo?: string | number;
  action?: string | null;
  buyerCode?: string;
  buyerType?: string;
  sellerCode?: string;
  sellerType?: string;
}

const num = (v: unknown) => (typeof v === "number" ? v : Number(v) || 0);
const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));

/** A history answer's rows as the stream's rows. */
export function mapApiDataToLiveTradeData(rows: readonly HistoryRow[]): TradeRow[] {
  return rows.map((r, index) => {
    const price = num(r.price);
    const change = num(r.change);
    const lot = num(r.volumeLot) || num(r.volume);
    const sellerCode = text(r.sellerCode);
    const buysell = sellerCode.includes("-") ? "sell" : "buy";
    const pct = r.changepct !== undefined && r.changepct !== null && num(r.changepct) !== 0;
    return {
      index,
      time: text(r.tradeTime),
      board: text(r.boardCode),
      code: text(r.secCode),
      price,
      change,
      changePercent: pct ? String(r.changepct) : (price ? (change / price) * 100 : 0).toFixed(2),
      lot,
      value: price * lot * 100,
      buysell,
      action: (r.action ? String(r.action) : buysell).toUpperCase(),
      tradeNo: text(r.tradeNo),
      buyerCode: text(r.buyerCode),
      buyerType: text(r.buyerType),
      sellerCode,
      sellerType: text(r.sellerType),
    };
  });
}

const set = (v: number | undefined): v is number => v !== undefined && v !== null && Number.isFinite(v) && v !== 0;

/** Minutes of the day of "HH:MM", or null. */
export function clockMinutes(t: string | undefined): number | null {
  const m = /^(\d{2}):(\d{2})$/.exec(t ?? "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

/** Whether a row passes the filter and the stock list (empty: every stock). */
export function passesFilter(row: TradeRow, filter: LiveTradeFilter, stocks: readonly string[]): boolean {
  if (stocks.length > 0 && !stocks.includes(row.code)) return false;
  if (filter.action !== "all" && filter.action.toUpperCase() !== row.action) return false;
  if (filter.board !== "all" && BOARD_CODES[filter.board] !== row.board) return false;
  const { priceRange: pr, priceChange: pc } = filter;
  if (set(pr.from) && row.price < pr.from) return false;
  if (set(pr.to) && row.price > pr.to) return false;
  const pct = Number(row.changePercent);
  if (set(pc.from) && !(pct >= pc.from)) return false;
  if (set(pc.to) && !(pct <= pc.to)) return false;
  if (set(filter.minimumLot) && row.lot < filter.minimumLot) return false;
  if (filter.buyerCode && filter.buyerCode !== row.buyerCode) return false;
  if (filter.sellerCode && filter.sellerCode !== row.sellerCode) return false;
  const start = clockMinutes(filter.startTime);
  const end = clockMinutes(filter.endTime);
  if ((start !== null || end !== null) && row.time.length >= 4 && /^\d{4}/.test(row.time)) {
    const at = Number(row.time.slice(0, 2)) * 60 + Number(row.time.slice(2, 4));
    if (start !== null && at < start) return false;
    if (end !== null && at > end) return false;
  }
  return true;
}

/** The history query of a filter: each key only when set, 0 counting as unset. */
export function historyQuery(filter: LiveTradeFilter, stocks: readonly string[], limit: number, lastTradeNo?: string): Record<string, unknown> {
  const q: Record<string, unknown> = { limit, dir: "up" };
  if (lastTradeNo) q.lastTradeNo = lastTradeNo;
  if (filter.action !== "all") q.action = filter.action.toUpperCase();
  if (filter.board !== "all") q.board = BOARD_CODES[filter.board];
  if (set(filter.priceRange.from)) q.priceMin = filter.priceRange.from;
  if (set(filter.priceRange.to)) q.priceMax = filter.priceRange.to;
  if (set(filter.priceChange.from)) q.changePctMin = filter.priceChange.from;
  if (set(filter.priceChange.to)) q.changePctMax = filter.priceChange.to;
  if (set(filter.minimumLot)) q.minLot = filter.minimumLot;
  if (stocks.length > 0) q.stock = stocks.join("|");
  for (const key of ["buyerCode", "sellerCode", "startTime", "endTime"] as const) if (filter[key]) q[key] = filter[key];
  return q;
}

/** The filter as the native stream filter reads it: unset members left out. */
export function nativeFilter(filter: LiveTradeFilter): Record<string, unknown> {
  const range = (r: Range) => ({ ...(set(r.from) ? { from: r.from } : {}), ...(set(r.to) ? { to: r.to } : {}) });
  const out: Record<string, unknown> = { action: filter.action, board: filter.board, priceRange: range(filter.priceRange), priceChange: range(filter.priceChange) };
  if (set(filter.minimumLot)) out.minimumLot = Math.floor(filter.minimumLot);
  for (const key of ["buyerCode", "sellerCode", "startTime", "endTime"] as const) if (filter[key]) out[key] = filter[key];
  return out;
}

/** Whether any field differs from the default (the Filter button's dot). */
export function filterChanged(filter: LiveTradeFilter): boolean {
  return JSON.stringify(nativeFilter(filter)) !== JSON.stringify(nativeFilter(DEFAULT_FILTER));
}

/** The rows a widget of this height shows. */
export const maxRowFromHeight = (height: number) => Math.max(0, Math.floor((height - 45) / 20));

/** What fetches ask for and keep beyond the shown rows. */
export const EXTRA_ROWS = 50;

/** The time field while typing: digits only, at most four, shown "HH:MM", hours and minutes clamped. */
export function typedTime(input: string): string {
  const digits = input.replace(/\D/g, "").slice(0, 4);
  if (digits.length <= 2) return digits.length === 2 && Number(digits) > 23 ? "23" : digits;
  const hours = Number(digits.slice(0, 2)) > 23 ? "23" : digits.slice(0, 2);
  let minutes = digits.slice(2);
  if (minutes.length === 2 && Number(minutes) > 59) minutes = "59";
  return `${hours}:${minutes}`;
}

/** The time field on leaving it: a partial entry completed with zeros, then clamped again. */
export function completedTime(input: string): string {
  const digits = input.replace(/\D/g, "").slice(0, 4);
  if (!digits) return "";
  return typedTime(digits.padEnd(4, "0"));
}

/** The filter form's messages, by field; empty when it may be applied. */
export function filterProblems(f: LiveTradeFilter): Partial<Record<"startTime" | "endTime" | "priceRange" | "priceChange", string>> {
  const problems: Partial<Record<"startTime" | "endTime" | "priceRange" | "priceChange", string>> = {};
  const badTime = "Format waktu tidak valid (HH:MM)";
  if (f.startTime && clockMinutes(f.startTime) === null) problems.startTime = badTime;
  if (f.endTime && clockMinutes(f.endTime) === null) problems.endTime = badTime;
  const upward = "Harga harus diisi dari kecil ke besar";
  if (set(f.priceRange.from) && set(f.priceRange.to) && f.priceRange.to < f.priceRange.from) problems.priceRange = upward;
  if (set(f.priceChange.from) && set(f.priceChange.to) && f.priceChange.to < f.priceChange.from) problems.priceChange = upward;
  const start = clockMinutes(f.startTime);
  const end = clockMinutes(f.endTime);
  if (!problems.endTime && start !== null && end !== null && end < start) problems.endTime = "Waktu akhir tidak boleh lebih awal dari waktu mulai";
  return problems;
}

/** The broker cell: "code[D]" or "code[F]"; null for a hidden code or type. */
export function brokerText(code: string, type: string): { text: string; foreign: boolean } | null {
  if (!code || !type || code.startsWith("-") || type.startsWith("-")) return null;
  const mark = type === "I" ? "D" : type === "A" ? "F" : type;
  return { text: `${code.toLowerCase()}[${mark}]`, foreign: mark === "F" };
}

/** The fill of a big trade's cell, or null below the threshold. */
export function bigTradeFill(row: TradeRow, amount: number, threshold: number | undefined): "buy" | "sell" | "nego" | "plain" | null {
  if (!set(threshold) || amount < threshold) return null;
  if (row.board === "NG") return "nego";
  if (row.action === "BUY") return "buy";
  if (row.action === "SELL") return "sell";
  return "plain";
}

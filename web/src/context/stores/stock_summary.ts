// The market's stock summary asked once (not followed live), and the broker's market files the
// stock lists are read from: index members, sectors, board and status lists. Widgets of several
// features draw these rows, so the rules of the request and of the rows stand here once.
import { useMarketCapStore, type MarketCap } from "./market_cap_store";
import { useStockInit } from "./stock_init_store";
import { invoke } from "../../libraries/core";
import { readfileJson } from "../../libraries/commands.generated";

export interface StockSummaryRow {
  stockCode: string;
  companyName: string;
  last: number;
  change: number;
  changePercent: number;
  open: number;
  high: number;
  low: number;
  prev: number;
  val: number;
  vol: number;
  freq: number;
  bidPrice: number;
  bidQty: number;
  offerPrice: number;
  offerQty: number;
  marketCap: number;
  isAccellrt: boolean;
  notationCode: string[];
}

export interface SummarySort {
  id: string;
  desc: boolean;
}

/** The summary service's number for each column it can rank by. */
export const SORT_CODES: Readonly<Record<string, number>> = {
  last: 1,
  change: 2,
  open: 3,
  high: 4,
  low: 5,
  prev: 6,
  val: 7,
  vol: 8,
  freq: 9,
  bidPrice: 10,
  bidQty: 11,
  offerPrice: 12,
  offerQty: 13,
  changePercent: 14,
};

/** The server's sort code of a column; a column it cannot sort by (market cap, code) sends 14. */
export const summarySortCode = (column: string): number =>
  Object.prototype.hasOwnProperty.call(SORT_CODES, column) ? SORT_CODES[column] : 14;

type Rec = Record<string, unknown>;
const n0 = (v: unknown): number => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const first = (v: unknown): Rec => (Array.isArray(v) && v[0] && typeof v[0] === "object" ? (v[0] as Rec) : {});

/** A code without its board suffix ("BBCA.RG" is BBCA). */
export const bareStockCode = (stock: unknown): string => String(stock ?? "").split(".")[0];

export interface RowLookups {
  stock(code: string): { stockName?: string; isAccellrt?: boolean; notationCode?: string[] } | undefined;
  marketCap(code: string): number;
}

/** One answer row as the tables show it. */
export function summaryRow(raw: Rec, lookups: RowLookups): StockSummaryRow {
  const stockCode = bareStockCode(raw.Stock);
  const prev = n0(raw.prev);
  const change = n0(raw.change);
  const listed = lookups.stock(stockCode);
  const bid = first(raw.bid);
  const offer = first(raw.offer);
  return {
    stockCode,
    companyName: listed?.stockName || "-",
    last: n0(raw.last),
    change,
    changePercent: prev === 0 ? 0 : (100 * change) / prev,
    open: n0(raw.open),
    high: n0(raw.high),
    low: n0(raw.low),
    prev,
    val: n0(raw.value),
    vol: n0(raw.volume),
    freq: n0(raw.freq),
    bidPrice: n0(bid.price),
    bidQty: n0(bid.lot),
    offerPrice: n0(offer.price),
    offerQty: n0(offer.lot),
    marketCap: lookups.marketCap(stockCode),
    isAccellrt: listed?.isAccellrt ?? false,
    notationCode: listed?.notationCode ?? [],
  };
}

/**
 * The codes a market-cap sort asks for: the `count` largest (or smallest) capitalisations of
 * four-letter codes, among `codes` when there are any.
 */
export function codesByMarketCap(list: readonly MarketCap[], codes: readonly string[], count: number, desc: boolean): string[] {
  const among = codes.length > 0 ? new Set(codes) : null;
  return list
    .filter((e) => e.stock.length === 4 && (!among || among.has(e.stock)))
    .sort((a, b) => (desc ? b.marketcap - a.marketcap : a.marketcap - b.marketcap))
    .slice(0, count)
    .map((e) => e.stock);
}

const storeLookups = (): RowLookups => ({
  stock: (code) => useStockInit.getState().getStockDataRemapped(code),
  marketCap: (code) => useMarketCapStore.getState().getByStockCode(code).marketcap,
});

interface SummaryArgs {
  page: number;
  pageSize: number;
  sortBy: number;
  sortType: number;
  stockCodes: string[];
}

async function askSummary(withoutZero: boolean, args: SummaryArgs): Promise<Rec[]> {
  type Answer = { status?: number; data?: unknown };
  const answer = withoutZero
    ? await invoke<Answer>("post_stock_summary_without_zero", { ...args })
    : await invoke<Answer>("post_stock_summary", { ...args });
  if (answer?.status === -1 || !Array.isArray(answer?.data)) return [];
  return answer.data.filter((r): r is Rec => !!r && typeof r === "object");
}

/**
 * The stock summary of `codes` (the whole market when empty), sorted as asked, once. A refused
 * request without zero rows is asked once more with them; a second refusal throws.
 */
export async function fetchStockSummary(sort: SummarySort, codes: readonly string[], filterZero = false): Promise<StockSummaryRow[]> {
  const pageSize = codes.length > 0 ? codes.length : 50;
  let asked = [...codes];
  if (sort.id === "marketCap") {
    asked = codesByMarketCap(useMarketCapStore.getState().marketCapList, codes, pageSize, sort.desc);
  }
  const args: SummaryArgs = { page: 1, pageSize, sortBy: summarySortCode(sort.id), sortType: sort.desc ? 1 : 0, stockCodes: asked };
  let raw: Rec[];
  try {
    if (asked.length > 0) {
      await useMarketCapStore.getState().fetchMarketCap(asked);
      const wanted = new Set(asked);
      raw = (await askSummary(false, args)).filter((r) => wanted.has(bareStockCode(r.Stock)));
    } else {
      raw = await askSummary(filterZero, args);
    }
  } catch (e) {
    if (!filterZero) throw e;
    console.error("Failed invoke stock summary, asking again with zero rows", e);
    return fetchStockSummary(sort, codes, false);
  }
  const lookups = storeLookups();
  const rows = raw.map((r) => summaryRow(r, lookups));
  if (sort.id === "changePercent" || sort.id === "marketCap") {
    const key = sort.id;
    rows.sort((a, b) => (sort.desc ? b[key] - a[key] : a[key] - b[key]));
  }
  return rows;
}

// ---------------------------------------------------------------- the broker's market files

/** A market file's text, as the file service answers it. */
export const readMarketText = (filename: string): Promise<string> => readfileJson<string>(filename);

/** A market file parsed as JSON; a text that is not JSON throws. */
export async function readMarketJson<T>(filename: string): Promise<T> {
  return JSON.parse(await readMarketText(filename)) as T;
}

/** The lines of a "code=status" file as a map; a line without "=" has no status and is left out. */
export function parseStatusLines(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const line of String(text ?? "").split("\n")) {
    const at = line.indexOf("=");
    if (at < 0) continue;
    const code = line.slice(0, at).trim();
    if (code) out.set(code, line.slice(at + 1).trim());
  }
  return out;
}

/** The codes of a status file whose status is `status`. */
export async function codesWithStatus(filename: string, status: string): Promise<string[]> {
  const lines = parseStatusLines(await readMarketText(filename));
  return [...lines].filter(([, s]) => s === status).map(([code]) => code);
}

export interface SectorList {
  sector?: Array<{ sector?: unknown; liststock?: Array<{ stockcode?: unknown }> }>;
}

/** The sectors of the sector file with their four-letter codes. */
export function sectorsOf(file: SectorList): Array<{ sector: string; codes: string[] }> {
  const list = Array.isArray(file?.sector) ? file.sector : [];
  return list
    .filter((s) => typeof s?.sector === "string" && s.sector !== "")
    .map((s) => ({
      sector: String(s.sector),
      codes: (Array.isArray(s.liststock) ? s.liststock : []).map((e) => String(e?.stockcode ?? "")).filter((c) => c.length === 4),
    }));
}

export const SECTOR_FILE = "listsectorwithstock.json";

/** The member codes of an index file ("lq45.member" reads "lq45.member.json"). */
export async function indexMembers(value: string): Promise<string[]> {
  const file = await readMarketJson<{ liststock?: Array<{ stockcode?: unknown }> }>(`${value}.json`);
  const list = Array.isArray(file?.liststock) ? file.liststock : [];
  return list.map((e) => String(e?.stockcode ?? "")).filter((c) => c !== "");
}

// The special boards' groups and how each one's stocks are found and priced.
import type { StockItem } from "../../context/stores/stock_init_store";
import { codesWithStatus, fetchStockSummary, type StockSummaryRow, type SummarySort } from "../../context/stores/stock_summary";
import { getMarketinfoLatestpriceList } from "../../libraries/commands.generated";

export type BoardGroup = "notasi_khusus" | "papan_akselerasi" | "papan_pengembangan" | "suspend";

export const BOARD_GROUPS: ReadonlyArray<{ value: BoardGroup; label: string }> = [
  { value: "notasi_khusus", label: "Notasi Khusus" },
  { value: "papan_akselerasi", label: "Papan Akselerasi" },
  { value: "papan_pengembangan", label: "Papan Pengembangan" },
  { value: "suspend", label: "Suspended" },
];

export interface BoardSources {
  stocks: readonly StockItem[];
  suspended: readonly string[];
}

/** The codes of a group: from the stock list, a status file, or the suspended list. */
export async function groupCodes(group: BoardGroup, sources: BoardSources): Promise<string[]> {
  switch (group) {
    case "notasi_khusus":
      return sources.stocks.filter((s) => s.notationCode.length > 0).map((s) => s.value);
    case "papan_akselerasi":
      return codesWithStatus("stock.instrument.txt", "ACCEL");
    case "papan_pengembangan":
      return codesWithStatus("stock.papan.txt", "2");
    case "suspend":
      return [...sources.suspended];
  }
}

type Rec = Record<string, unknown>;
const n0 = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/**
 * One row per suspended stock of the stock list, priced from the latest-price answer (0 for what
 * it lacks); the day's other figures are 0 for a stock that does not trade.
 */
export function suspendedRows(codes: readonly string[], stocks: readonly StockItem[], answer: unknown): StockSummaryRow[] {
  const info = (answer as { curMsgInfo?: unknown } | null)?.curMsgInfo;
  const prices = new Map<string, Rec>();
  for (const m of Array.isArray(info) ? info : []) {
    const p = (m as { latestPrice?: Rec } | null)?.latestPrice;
    if (p && typeof p.secCode === "string") prices.set(p.secCode, p);
  }
  const out: StockSummaryRow[] = [];
  for (const code of codes) {
    const stock = stocks.find((s) => s.value === code);
    if (!stock) continue;
    const p = prices.get(code) ?? {};
    out.push({
      stockCode: code,
      companyName: stock.stockName,
      last: n0(p.last),
      change: n0(p.change),
      changePercent: n0(p.changePct),
      prev: n0(p.prev),
      open: 0,
      high: 0,
      low: 0,
      val: 0,
      vol: 0,
      freq: 0,
      bidPrice: 0,
      bidQty: 0,
      offerPrice: 0,
      offerQty: 0,
      marketCap: 0,
      isAccellrt: stock.isAccellrt,
      notationCode: stock.notationCode,
    });
  }
  return out;
}

/**
 * The rows of a group. A group without stocks has no rows and asks nothing (asking the summary
 * for no codes would list the whole market); nothing is asked either while no sort is set.
 */
export async function boardRows(group: BoardGroup, sort: SummarySort | null, sources: BoardSources): Promise<StockSummaryRow[] | null> {
  const codes = await groupCodes(group, sources);
  if (codes.length === 0) return [];
  if (group === "suspend") return suspendedRows(codes, sources.stocks, await getMarketinfoLatestpriceList(codes));
  if (!sort) return null;
  return fetchStockSummary(sort, codes);
}

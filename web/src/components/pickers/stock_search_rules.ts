// How the stock and fund pickers match typed text against the lists already on the page.
import type { StockItem } from "../../context/stores/stock_init_store";

export const STOCK_OPTION_LIMIT = 10;
export const MODAL_PAGE_SIZE = 19;

export interface StockFilter {
  stockOnly?: boolean;
  withHMETD?: boolean;
}

const allowed = (code: string, f: StockFilter) => {
  if (f.withHMETD) return code.length === 4 || code.includes("-R") || code.includes("-W");
  if (f.stockOnly) return code.length === 4;
  return true;
};

/** Stocks whose code starts with the text or whose label holds it, by where the text sits in the label. */
export function matchStocks<T extends Pick<StockItem, "value" | "label">>(items: readonly T[], text: string, filter: StockFilter = {}): T[] {
  const needle = text.trim().toLowerCase();
  const hits: Array<{ item: T; at: number; i: number }> = [];
  items.forEach((item, i) => {
    const code = String(item.value);
    if (!allowed(code, filter)) return;
    const label = String(item.label).toLowerCase();
    const at = label.indexOf(needle);
    if (!code.toLowerCase().startsWith(needle) && at < 0) return;
    hits.push({ item, at: at < 0 ? Number.MAX_SAFE_INTEGER : at, i });
  });
  hits.sort((a, b) => a.at - b.at || a.i - b.i);
  return hits.map((h) => h.item);
}

/** The code box's options: the first ten matches. */
export const stockOptions = <T extends Pick<StockItem, "value" | "label">>(items: readonly T[], text: string, filter: StockFilter = {}) =>
  matchStocks(items, text, filter).slice(0, STOCK_OPTION_LIMIT);

/** The option whose code is exactly the typed text, if any. */
export const exactCodeOption = <T extends Pick<StockItem, "value">>(options: readonly T[], text: string) =>
  options.find((o) => String(o.value).toLowerCase() === text.trim().toLowerCase());

export interface FundItem {
  id: string;
  shortname: string;
}

/** Funds whose short name holds the text, ignoring case. */
export const matchFunds = <T extends FundItem>(funds: readonly T[], text: string) => {
  const needle = text.trim().toLowerCase();
  return funds.filter((f) => String(f.shortname ?? "").toLowerCase().includes(needle));
};

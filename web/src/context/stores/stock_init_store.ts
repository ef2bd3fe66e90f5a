// The stock master list of the local table all_stock, as rows and as picker items, and the search
// over it. Shared with the other windows, so a window opened later has the list at once.
import { getDatabase } from "../database";
import { pageStore } from "./store_kit";

export interface StockRow {
  stockcode: string;
  stockname: string;
  notation?: string | null;
  notation_code?: string | null;
  is_accellrt?: number | null;
  is_margin?: number | null;
  is_syariah?: number | null;
  [column: string]: unknown;
}

export interface StockItem {
  value: string;
  label: string;
  isAccellrt: boolean;
  stockName: string;
  notation: string | null | undefined;
  notationCode: string[];
  isMargin: boolean;
}

/** One condition of `searchStock`. Column and operator come from the page's own code only. */
export interface StockCondition {
  column: StockColumn;
  operator: StockOperator;
  keyword: string;
}

export type StockColumn = "stockcode" | "stockname" | "notation" | "notation_code";
export type StockOperator = "like" | "=" | "!=";

const COLUMNS: ReadonlySet<string> = new Set<StockColumn>(["stockcode", "stockname", "notation", "notation_code"]);
const OPERATORS: ReadonlySet<string> = new Set<StockOperator>(["like", "=", "!="]);

export function remapStockRow(row: StockRow): StockItem {
  return {
    value: row.stockcode,
    label: `${String(row.stockcode).trim()}: ${row.stockname}`,
    isAccellrt: row.is_accellrt === 1,
    stockName: row.stockname,
    notation: row.notation,
    notationCode: String(row.notation_code ?? "").split("").filter((c) => c.trim() !== ""),
    isMargin: row.is_margin === 1,
  };
}

export function remapStockRows(rows: readonly StockRow[]): StockItem[] {
  return rows.filter((r) => r.stockcode && r.stockname !== "undefined").map(remapStockRow);
}

/**
 * The query of `searchStock`: conditions joined by the join word, keywords bound in order.
 * Throws when a column, operator or join word is not one of the known ones, so no caller can
 * widen the statement.
 */
export function buildStockSearchQuery(
  conditions: readonly StockCondition[],
  joinWith: "and" | "or" = "and",
  stockOnly = false,
): { query: string; values: string[] } {
  if (joinWith !== "and" && joinWith !== "or") throw new Error(`unknown join word ${String(joinWith)}`);
  const parts = conditions.map((c, i) => {
    if (!COLUMNS.has(c.column) || !OPERATORS.has(c.operator)) throw new Error(`unknown condition ${c.column} ${c.operator}`);
    return `${c.column} ${c.operator} $${i + 1}`;
  });
  let query = `SELECT * from all_stock where (${parts.join(` ${joinWith} `)})`;
  if (stockOnly) query += " and length(stockcode) = 4";
  query += " order by stockcode asc";
  return { query, values: conditions.map((c) => c.keyword) };
}

/** Rows whose code holds the search text come first, by code; the others keep the query's order. */
export function orderSearchRows<T extends { stockcode: string }>(rows: readonly T[], searchText: string): T[] {
  const needle = searchText.toLowerCase();
  const hits: T[] = [];
  const rest: T[] = [];
  for (const r of rows) (String(r.stockcode).toLowerCase().includes(needle) ? hits : rest).push(r);
  hits.sort((a, b) => (a.stockcode < b.stockcode ? -1 : a.stockcode > b.stockcode ? 1 : 0));
  return [...hits, ...rest];
}

export interface StockInitState {
  allStock: StockRow[];
  remappedStockItem: StockItem[];
  setStockInit(rows: StockRow[]): void;
  getStockData(code: string): StockRow | undefined;
  getStockDataRemapped(code: string): StockItem | undefined;
  getIsSyariah(code: string): boolean;
  getIsMargin(code: string): boolean;
  searchStock(
    conditions: StockCondition[],
    joinWith?: "and" | "or",
    remap?: boolean,
    stockOnly?: boolean,
  ): Promise<Array<StockRow | StockItem>>;
}

export const createStockInitStore = () =>
  pageStore<StockInitState>(
    {
      name: "stock_init_state",
      share: { partialize: (s) => ({ allStock: s.allStock, remappedStockItem: s.remappedStockItem }) },
    },
    (set, get) => ({
      allStock: [],
      remappedStockItem: [],
      setStockInit: (rows) => set({ allStock: rows, remappedStockItem: remapStockRows(rows) }),
      getStockData: (code) => get().allStock.find((r) => r.stockcode === code),
      getStockDataRemapped: (code) => get().remappedStockItem.find((r) => r.value === code),
      getIsSyariah: (code) => get().getStockData(code)?.is_syariah === 1,
      getIsMargin: (code) => get().getStockData(code)?.is_margin === 1,
      async searchStock(conditions, joinWith = "and", remap = false, stockOnly = false) {
        const { query, values } = buildStockSearchQuery(conditions, joinWith, stockOnly);
        const db = await getDatabase();
        const rows = await db.select<StockRow[]>(query, values);
        const code = conditions.find((c) => c.column === "stockcode")?.keyword;
        const ordered = code === undefined ? rows : orderSearchRows(rows, code.slice(0, -1));
        return remap ? ordered.map(remapStockRow) : ordered;
      },
    }),
  );

export const useStockInit = createStockInitStore();

// The top-50 table's state; its logic belongs to the top-50 widget. The chosen filter survives
// restarts; rows, sort and filter are the same in every window. The feed's rows come to each window
// showing the table on its own stream, so they go to the others only with a change of sort or
// filter and to a window that opens, not with every message.
import { pageStoreWithTicks } from "../../context/stores/store_kit";

export interface Top50State {
  isLoading: boolean;
  top50StockData: unknown[];
  sortColumn: string;
  desc: boolean;
  subs: unknown;
  checkerWatchlistRef: unknown;
  filterIndex: { value: string; label: string };
  filteredStockCode: string[];
  setTop50(values: Partial<Omit<Top50State, "setTop50" | "showRows">>): void;
  /** A message of this window's feed: its rows, in this window only. */
  showRows(rows: unknown[]): void;
}

export const createTop50Store = () =>
  pageStoreWithTicks<Top50State>(
    {
      name: "top-50-state",
      persist: { partialize: (s) => ({ filterIndex: s.filterIndex, filteredStockCode: s.filteredStockCode }) },
      share: {
        partialize: (s) => ({
          isLoading: s.isLoading,
          top50StockData: s.top50StockData,
          sortColumn: s.sortColumn,
          desc: s.desc,
          filterIndex: s.filterIndex,
          filteredStockCode: s.filteredStockCode,
        }),
      },
    },
    (set, _get, setLocal) => ({
      isLoading: true,
      top50StockData: [],
      sortColumn: "change",
      desc: true,
      subs: null,
      checkerWatchlistRef: null,
      filterIndex: { value: "default", label: "No Filter" },
      filteredStockCode: [],
      setTop50: (values) => set(values),
      showRows: (rows) => setLocal({ top50StockData: rows, isLoading: false }),
    }),
  );

export const useTop50Store = createTop50Store();

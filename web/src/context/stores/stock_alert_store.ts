// The stocks whose price movements the signed-in frame watches (watchlists and holdings), and the
// memory of the movements already notified.
import { pageStore } from "./store_kit";
import { getStockListByWatchlistName, getWatchlistNames } from "../../libraries/commands.generated";

/** What the watch lists are built from; the watchlist and stock-position stores hand these in. */
export interface StockAlertSources {
  /** The watchlist store's names. */
  watchlistNames: string[];
  /** Called with the names fetched when the watchlist store had none. */
  setWatchlistNames?(names: string[]): void;
  /** Every account's asset-allocation rows of the stock-position store. */
  assetAllocation: ReadonlyArray<{ instrCode?: string; stockcode?: string; stockCode?: string }>;
}

/** The watchlist store's half of the sources, as the store that keeps the lists installs it. */
export type WatchlistNamesSource = () => Pick<StockAlertSources, "watchlistNames" | "setWatchlistNames">;
let watchlistNamesSource: WatchlistNamesSource = () => ({ watchlistNames: [] });

export function installWatchlistNamesSource(source: WatchlistNamesSource): void {
  watchlistNamesSource = source;
}

const sortedUnique = (codes: Iterable<string>) => [...new Set(codes)].sort();

export interface StockAlertState {
  watchlist: string[];
  portfolio: string[];
  fetchInitialData(sources: StockAlertSources): Promise<void>;
}

export const createStockAlertStore = () =>
  pageStore<StockAlertState>({ name: "stock_alert_state", share: true }, (set) => ({
    watchlist: [],
    portfolio: [],
    async fetchInitialData(sources) {
      let names = sources.watchlistNames;
      if (names.length === 0) {
        try {
          const answer = await getWatchlistNames<{ data?: unknown }>();
          names = Array.isArray(answer?.data) ? answer.data.map(String) : [];
          if (names.length > 0) sources.setWatchlistNames?.(names);
        } catch (e) {
          console.error(e);
          names = [];
        }
      }
      const lists = await Promise.all(
        names.map((watchlistName) =>
          getStockListByWatchlistName<{ data?: unknown }>(watchlistName).then(
            (answer) => answer?.data,
            (e) => {
              console.error(e);
              return [];
            },
          ),
        ),
      );
      const codes: string[] = [];
      for (const list of lists) {
        if (!Array.isArray(list)) continue;
        for (const code of list.map(String)) if (code.includes("RG")) codes.push(code.replace("RG.", ""));
      }
      const held = sources.assetAllocation.map((r) => String(r.instrCode ?? r.stockcode ?? r.stockCode ?? "")).filter((c) => c);
      set({ watchlist: sortedUnique(codes), portfolio: sortedUnique(held) });
    },
  }));

export const useStockAlertStore = createStockAlertStore();

/** Rebuilds the watch lists from the installed watchlist names and the given allocation rows. */
export const refreshStockAlerts = (assetAllocation: StockAlertSources["assetAllocation"]) =>
  useStockAlertStore.getState().fetchInitialData({ ...watchlistNamesSource(), assetAllocation });

export interface NotifiedStockAlert {
  stockCode: string;
  upDown: "up" | "down";
  timestamp: number;
}

export interface NotifiedStockAlertState {
  showNotification: boolean;
  notified: Record<string, NotifiedStockAlert[]>;
  setShowNotification(show: boolean): void;
  setNotified(username: string, list: NotifiedStockAlert[]): void;
}

export const createNotifiedStockAlertStore = () =>
  pageStore<NotifiedStockAlertState>({ name: "notified_stock_alert", persist: true, share: true }, (set) => ({
    showNotification: true,
    notified: {},
    setShowNotification: (showNotification) => set({ showNotification }),
    setNotified: (username, list) => set((s) => ({ notified: { ...s.notified, [username]: list } })),
  }));

export const useNotifiedStockAlertStore = createNotifiedStockAlertStore();

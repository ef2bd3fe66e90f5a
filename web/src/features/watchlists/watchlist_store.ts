// The user's watchlists as the page keeps them: the names, each list's entries ("RG.BBCA", fund
// entries "MF...." kept untouched) and the globally selected list, persisted and shared with the
// other windows. The lists live on the broker's server: a change of a list's entries reads that
// list from the server first and applies only its own change to it, so an edit made meanwhile in
// another window is never dropped by a stale copy.
import { toast } from "sonner";

import { useStockAlertStore } from "../../context/stores/stock_alert_store";
import { heldAllocationRows } from "../../context/stores/stock_position_store";
import { pageStore } from "../../context/stores/store_kit";
import { track } from "../../libraries/analytics/analytics";
import { STOCK_PREFIX, stockCodesOf, stockEntry } from "../../libraries/market/watchlist_entries";
import { bodyMessage, ownMessage } from "../../libraries/request_error";
import { createNewDefaultWatchlist } from "./api/create_watchlist";
import { deleteWatchlist } from "./api/delete_watchlist";
import { renameWatchlist } from "./api/rename_watchlist";
import { getStockListByWatchlistName } from "./api/stock_list_by_watchlist_name";
import { updateStockToWatchlist } from "./api/update_stock_to_watchlist";
import { getWatchlistNames } from "./api/watchlist_names";


const TIMED_OUT = "The request timed out. Please try again.";

/** One live row of a watchlist table. */
export interface WatchlistRow {
  code: string;
  company: string;
  last: number;
  prev: number;
  open: number;
  high: number;
  low: number;
  change: number;
  changePercent: number;
  value: number;
  volume: number;
  freq: number;
  bidPrice: number;
  bidQty: number;
  offerPrice: number;
  offerQty: number;
  isAccelerate: boolean;
  notation: string;
}

/** The server's message of a refused change, as the user is told it. */
export function refusalText(e: unknown): string {
  const body = (e as { body?: unknown } | null)?.body;
  if (typeof body === "string") {
    try {
      JSON.parse(body);
    } catch {
      return "failed parsing server response";
    }
  }
  return bodyMessage(e) ?? ownMessage(e);
}

function reportFailure(e: unknown, func: string, file: string) {
  toast.error(refusalText(e));
  track("client-error", { error: JSON.stringify(e), func, file });
}

export interface WatchlistState {
  loading: boolean;
  hasFetchedWatchlistData: boolean;
  selectedWatchlistNames: string;
  watchlistNames: string[];
  watchlistData: WatchlistRow[];
  watchlistDataMF: string[];
  watchlistInst: string[];
  allWatchlistInst: Record<string, string[]>;

  setSelectedWatchlist(name: string): void;
  setWatchlistData(rows: WatchlistRow[]): void;
  getWatchlistStocks(): string[];
  getWatchlistStocksByName(name: string): string[];
  getWatchlistMF(): string[];
  /** Takes the server's names, the first as the selection. */
  takeNames(names: string[]): void;
  fetchWatchlistNames(): Promise<string[]>;
  fetchWatchlistInstr(name: string): Promise<string[]>;
  getAllWatchlistStock(): Promise<void>;
  /** Reads the list from the server, applies `change` and sends the result; throws a refusal. */
  editEntries(name: string, change: (current: string[]) => string[]): Promise<string[]>;
  setWatchlistInst(entries: string[], name?: string): Promise<boolean>;
  removeWatchlistInst(code: string, prefix: string, name?: string): Promise<boolean>;
  addStockWatchlist(stockCode: string, name?: string): Promise<boolean>;
  handleRemoveStock(stockCode: string, name?: string): Promise<boolean>;
  removeAllStocks(name: string): Promise<boolean>;
  createWatchlist(name: string): Promise<boolean>;
  renameWatchlistTo(oldName: string, newName: string): Promise<boolean>;
  removeWatchlist(name: string): Promise<boolean>;
  refreshPriceAlerts(): Promise<void>;
  reset(): void;
}

const EMPTY = {
  loading: false,
  hasFetchedWatchlistData: false,
  selectedWatchlistNames: "default",
  watchlistNames: [] as string[],
  watchlistData: [] as WatchlistRow[],
  watchlistDataMF: [] as string[],
  watchlistInst: [] as string[],
  allWatchlistInst: {} as Record<string, string[]>,
};

const dataOf = (answer: { data?: unknown } | null | undefined): string[] =>
  Array.isArray(answer?.data) ? answer.data.map(String) : [];

export const createWatchlistStore = () =>
  pageStore<WatchlistState>(
    {
      name: "watchlist_store",
      persist: { partialize: ({ hasFetchedWatchlistData: _, ...rest }) => dataFields(rest) },
      share: true,
    },
    (set, get) => {
      let loadingAll: Promise<void> | null = null;

      // The list as the server holds it now; a list it does not answer is refused.
      const freshEntries = async (name: string) => dataOf(await getStockListByWatchlistName(name));

      // Sends the list's new entries, computed from the server's current ones, and keeps the copy.
      const changeEntries = async (name: string, change: (current: string[]) => string[]) => {
        const next = change(await freshEntries(name));
        await updateStockToWatchlist(name, next);
        set((s) => ({
          allWatchlistInst: { ...s.allWatchlistInst, [name]: next },
          ...(name === s.selectedWatchlistNames ? { watchlistInst: next } : {}),
        }));
        void get().refreshPriceAlerts();
        return next;
      };

      // A change of the lists themselves: on success the names are read again (the first becomes
      // the selection), then `after`; a refusal is shown and changes nothing.
      const changeLists = async (call: () => Promise<unknown>, func: string, after: () => Promise<void>) => {
        try {
          await call();
        } catch (e) {
          console.error(e);
          reportFailure(e, func, "select-watchlist");
          return false;
        }
        await get().fetchWatchlistNames().catch((e: unknown) => console.error(e));
        await after();
        return true;
      };

      return {
        ...EMPTY,

        editEntries: changeEntries,

        setSelectedWatchlist: (name) =>
          set((s) => ({ selectedWatchlistNames: name, watchlistInst: s.allWatchlistInst[name] ?? [] })),
        setWatchlistData: (watchlistData) => set({ watchlistData }),
        getWatchlistStocks: () => stockCodesOf(get().watchlistInst),
        getWatchlistStocksByName: (name) => stockCodesOf(get().allWatchlistInst[name] ?? []),
        getWatchlistMF: () => get().watchlistInst.filter((e) => e.startsWith("MF")),

        takeNames: (names) =>
          set((s) => ({ watchlistNames: names, selectedWatchlistNames: names[0] ?? "", watchlistInst: s.allWatchlistInst[names[0] ?? ""] ?? [] })),

        async fetchWatchlistNames() {
          const names = dataOf(await getWatchlistNames());
          if (names.length > 0) {
            get().takeNames(names);
          } else {
            set({ watchlistNames: [], allWatchlistInst: {}, watchlistInst: [], watchlistData: [], watchlistDataMF: [], selectedWatchlistNames: "" });
          }
          return names;
        },

        async fetchWatchlistInstr(name) {
          const entries = await freshEntries(name);
          set((s) => ({ allWatchlistInst: { ...s.allWatchlistInst, [name]: entries } }));
          return entries;
        },

        getAllWatchlistStock() {
          loadingAll ??= (async () => {
            set({ loading: true });
            try {
              const names = dataOf(await getWatchlistNames());
              const all: Record<string, string[]> = {};
              for (const name of names) all[name] = await freshEntries(name);
              const kept = get().selectedWatchlistNames;
              const selected = names.includes(kept) ? kept : (names[0] ?? "");
              set({
                watchlistNames: names,
                allWatchlistInst: all,
                selectedWatchlistNames: selected,
                watchlistInst: all[selected] ?? [],
                watchlistDataMF: (all[selected] ?? []).filter((e) => e.startsWith("MF")),
                hasFetchedWatchlistData: true,
              });
              void get().refreshPriceAlerts();
            } catch (e) {
              console.error(e);
              if (!ownMessage(e).includes(TIMED_OUT)) toast.error("Failed to load watchlist data!");
            } finally {
              set({ loading: false });
              loadingAll = null;
            }
          })();
          return loadingAll;
        },

        async setWatchlistInst(entries, name) {
          const target = name ?? get().selectedWatchlistNames;
          try {
            await changeEntries(target, (current) => [...new Set([...current, ...entries])]);
            return true;
          } catch (e) {
            console.error(e);
            reportFailure(e, "setWatchlistInst", "watchlist-store");
            return false;
          }
        },

        async removeWatchlistInst(code, prefix, name) {
          const target = name ?? get().selectedWatchlistNames;
          const entry = `${prefix}.${code}`;
          try {
            await changeEntries(target, (current) => current.filter((e) => e !== entry));
            return true;
          } catch (e) {
            console.error("Failed remove stock from watchlist", e);
            reportFailure(e, "removeWatchlistInst", "watchlist-store");
            return false;
          }
        },

        async addStockWatchlist(stockCode, name) {
          const target = name ?? get().selectedWatchlistNames;
          const entry = stockEntry(stockCode);
          if ((get().allWatchlistInst[target] ?? []).includes(entry)) {
            toast.warning("Already added to watchlist");
            return false;
          }
          const done = await get().setWatchlistInst([entry], target);
          if (done) toast.success("Added to watchlist");
          return done;
        },

        async handleRemoveStock(stockCode, name) {
          const target = name ?? get().selectedWatchlistNames;
          const code = stockCode.toUpperCase();
          const done = await get().removeWatchlistInst(code, STOCK_PREFIX, target);
          if (!done) return false;
          toast.success("Removed from watchlist");
          if (target === get().selectedWatchlistNames) set((s) => ({ watchlistData: s.watchlistData.filter((r) => r.code !== code) }));
          return true;
        },

        async removeAllStocks(name) {
          try {
            await changeEntries(name, (current) => current.filter((e) => !e.startsWith(STOCK_PREFIX)));
            if (name === get().selectedWatchlistNames) set({ watchlistData: [] });
            return true;
          } catch (e) {
            console.error(e);
            reportFailure(e, "removeAllStocks", "select-watchlist");
            return false;
          } finally {
            void get().getAllWatchlistStock();
          }
        },

        createWatchlist: (name) =>
          changeLists(() => createNewDefaultWatchlist(name), "submitNewWatchlistName", async () => {
            toast.success("Success add new watchlist!");
            await get().getAllWatchlistStock();
          }),
        renameWatchlistTo: (oldName, newName) =>
          changeLists(() => renameWatchlist(oldName, newName), "submitRenameWatchlist", async () => {
            await get().getAllWatchlistStock();
            toast.success("Success rename watchlist!");
          }),
        removeWatchlist: (name) =>
          changeLists(() => deleteWatchlist(name), "removeWatchlist", async () => {
            toast.success("Success delete watchlist!");
            await get().getAllWatchlistStock();
          }),

        // The price-movement lists follow every change of a watchlist and the held stocks.
        async refreshPriceAlerts() {
          await useStockAlertStore.getState().fetchInitialData({
            watchlistNames: get().watchlistNames,
            setWatchlistNames: get().takeNames,
            assetAllocation: heldAllocationRows(),
          });
        },

        reset: () => set({ ...EMPTY, selectedWatchlistNames: "" }),
      };
    },
  );

function dataFields<T extends object>(state: T): Partial<T> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(state)) if (typeof v !== "function") out[k] = v;
  return out as Partial<T>;
}

export const useWatchlistStore = createWatchlistStore();

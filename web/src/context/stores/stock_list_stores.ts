// The day's special stock lists: suspended, sharia and corporate-action stocks. Kept for the next
// start so badges show before the sign-in loads finish; a failed load keeps the old list.
import { pageStore } from "./store_kit";
import { getCorporateActionStockList, getSuspendStockList, readfileJson } from "../../libraries/commands.generated";

export interface SuspendStockListState {
  suspendStocks: string[];
  lastFetch: number | null;
  getSuspendStockList(): Promise<void>;
  getSuspendStatus(code: string): boolean;
}

export const createSuspendStockListStore = () =>
  pageStore<SuspendStockListState>({ name: "suspend_stock_state", persist: true, share: true }, (set, get) => ({
    suspendStocks: [],
    lastFetch: null,
    async getSuspendStockList() {
      try {
        const list = await getSuspendStockList<unknown>();
        if (!Array.isArray(list)) throw new Error("not a list");
        set({ suspendStocks: list.map(String), lastFetch: Date.now() });
      } catch (e) {
        console.error("Failed to load suspend stock list.", e);
      }
    },
    getSuspendStatus: (code) => get().suspendStocks.includes(code),
  }));

export const useSuspendStockListStore = createSuspendStockListStore();

export interface SyariahStockListState {
  syariahStocks: string[];
  lastFetch: number | null;
  getSyariahStockList(): Promise<void>;
  getSyariahStatus(code: string): boolean;
}

export const createSyariahStockListStore = () =>
  pageStore<SyariahStockListState>({ name: "syariah_stock_state", persist: true, share: true }, (set, get) => ({
    syariahStocks: [],
    lastFetch: null,
    async getSyariahStockList() {
      try {
        const text = await readfileJson<string>("list.syariah.json");
        if (!text) return;
        const parsed = JSON.parse(text) as { list?: Array<{ stock?: unknown }> };
        const list = Array.isArray(parsed?.list) ? parsed.list : [];
        if (list.length === 0) return;
        set({ syariahStocks: [...new Set(list.map((e) => String(e?.stock)))], lastFetch: Date.now() });
      } catch (e) {
        console.error("Failed invoke to readfile json", e);
      }
    },
    getSyariahStatus: (code) => get().syariahStocks.includes(code),
  }));

export const useSyariahStockListStore = createSyariahStockListStore();

export interface CorpActionStockListState {
  stocks: Record<string, string>;
  lastFetch: number | null;
  getCorporateActionStockList(): Promise<void>;
  getCorpActionType(code: string): string | undefined;
}

export const createCorpActionStockListStore = () =>
  pageStore<CorpActionStockListState>({ name: "corp_action_stock_state", persist: true, share: true }, (set, get) => ({
    stocks: {},
    lastFetch: null,
    async getCorporateActionStockList() {
      try {
        const map = await getCorporateActionStockList<Record<string, string>>();
        if (!map || typeof map !== "object" || Array.isArray(map)) throw new Error("not a map");
        set({ stocks: map, lastFetch: Date.now() });
      } catch (e) {
        console.error("Failed get corporate action stock list", e);
      }
    },
    getCorpActionType: (code) => {
      if (!code) return undefined;
      const stocks = get().stocks;
      const key = code.toUpperCase();
      return Object.prototype.hasOwnProperty.call(stocks, key) ? stocks[key] : undefined;
    },
  }));

export const useCorpActionStockListStore = createCorpActionStockListStore();

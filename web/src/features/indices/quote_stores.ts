// Commodity, currency and world-index quotes of one window, loaded once until cleared.
import { pageStore } from "../../context/stores/store_kit";
import { getCommodityQuote } from "./api/commodity_quote";
import { getCurrencyQuote } from "./api/currency_quote";
import { getIndexGlobalQuote } from "./api/index_global_quote";

export interface QuoteListState<K extends string> {
  list: unknown[];
  lastUpdate: string | null;
  loading: boolean;
  error: string | null;
  kind: K;
}

interface QuoteStoreSettings {
  name: string;
  load(): Promise<{ data?: { quoteList?: unknown[]; lastUpdate?: string } }>;
  failLog: string;
  failText: string;
}

type Rec = Record<string, unknown>;

/** One quote list: a fetch runs once per window while the list is empty and no fetch runs. */
function quoteStore<L extends string, U extends string, F extends string, C extends string>(
  settings: QuoteStoreSettings,
  keys: { list: L; lastUpdate: U; fetch: F; clear: C },
) {
  type State = Record<L, unknown[]> & Record<U, string | null> & { loading: boolean; error: string | null } & Record<
      F,
      () => Promise<void>
    > &
    Record<C, () => void>;
  return () =>
    pageStore<State>({ name: settings.name }, (set, get) => {
      const s = () => get() as unknown as Rec;
      const put = (v: Rec) => set(v as Partial<State>);
      return {
        [keys.list]: [],
        [keys.lastUpdate]: null,
        loading: false,
        error: null,
        [keys.fetch]: async () => {
          if (s().loading || (s()[keys.list] as unknown[]).length > 0) return;
          put({ loading: true, error: null });
          try {
            const answer = await settings.load();
            const data = answer?.data ?? {};
            put({
              [keys.list]: Array.isArray(data.quoteList) ? data.quoteList : [],
              [keys.lastUpdate]: data.lastUpdate ?? null,
              loading: false,
            });
          } catch (e) {
            console.error(settings.failLog, e);
            put({ loading: false, error: settings.failText });
          }
        },
        [keys.clear]: () => put({ [keys.list]: [], [keys.lastUpdate]: null, error: null }),
      } as unknown as State;
    });
}

export const createCommodityStore = quoteStore(
  {
    name: "commodity_state",
    load: getCommodityQuote,
    failLog: "Failed to fetch commodities:",
    failText: "Failed to load commodity data",
  },
  { list: "commodities", lastUpdate: "lastUpdate", fetch: "fetchCommodities", clear: "clearCommodities" },
);
export const createCurrencyStore = quoteStore(
  {
    name: "currency_state",
    load: getCurrencyQuote,
    failLog: "Failed to fetch currencies:",
    failText: "Failed to load currency data",
  },
  { list: "currencies", lastUpdate: "lastUpdate", fetch: "fetchCurrencies", clear: "clearCurrencies" },
);
export const createIndexGlobalStore = quoteStore(
  {
    name: "index_global_state",
    load: getIndexGlobalQuote,
    failLog: "Failed to fetch index globals:",
    failText: "Failed to load index global data",
  },
  { list: "indexGlobals", lastUpdate: "lastUpdate", fetch: "fetchIndexGlobals", clear: "clearIndexGlobals" },
);

export const useCommodityStore = createCommodityStore();
export const useCurrencyStore = createCurrencyStore();
export const useIndexGlobalStore = createIndexGlobalStore();

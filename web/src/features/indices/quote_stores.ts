// Commodity, currency and world-index quotes of one window, loaded once until cleared.
import type { PageStore } from "../../context/stores/store_kit";
import { pageStore } from "../../context/stores/store_kit";
import { getCommodityQuote, getCurrencyQuote, getIndexGlobalQuote } from "../../libraries/commands.generated";

type Answer = { data?: { quoteList?: unknown[]; lastUpdate?: string } };

/** One list's state under the names the widgets know it by (`commodities`, `fetchCommodities`, ...). */
export type QuoteListState<Plural extends string> = Record<Uncapitalize<Plural>, unknown[]> & {
    lastUpdate: string | null;
    loading: boolean;
    error: string | null;
  } & Record<`fetch${Plural}`, () => Promise<void>> &
  Record<`clear${Plural}`, () => void>;

/** The same state under plain names, for code that shows any of the lists. */
export interface QuoteList {
  list: unknown[];
  lastUpdate: string | null;
  loading: boolean;
  error: string | null;
  fetch(): Promise<void>;
  clear(): void;
}

const uncapitalize = <S extends string>(s: S) => (s.charAt(0).toLowerCase() + s.slice(1)) as Uncapitalize<S>;

/**
 * A quote list named by its plural ("IndexGlobals": `indexGlobals`, `fetchIndexGlobals`): a fetch
 * runs once per window while the list is empty and no fetch runs; a failure logs and sets the text.
 */
function quoteStore<Plural extends string>(name: string, load: () => Promise<Answer>, plural: Plural, singular: string) {
  const listKey = uncapitalize(plural);
  const words = plural.replace(/(?!^)([A-Z])/g, " $1").toLowerCase();
  const create = () =>
    pageStore<Record<string, unknown>>({ name }, (set, get) => ({
      [listKey]: [],
      lastUpdate: null,
      loading: false,
      error: null,
      [`fetch${plural}`]: async () => {
        if (get().loading || (get()[listKey] as unknown[]).length > 0) return;
        set({ loading: true, error: null });
        try {
          const data = (await load())?.data ?? {};
          set({ [listKey]: Array.isArray(data.quoteList) ? data.quoteList : [], lastUpdate: data.lastUpdate ?? null, loading: false });
        } catch (e) {
          console.error(`Failed to fetch ${words}:`, e);
          set({ loading: false, error: `Failed to load ${singular} data` });
        }
      },
      [`clear${plural}`]: () => set({ [listKey]: [], lastUpdate: null, error: null }),
    })) as unknown as PageStore<QuoteListState<Plural>>;
  /** The list's state under plain names. */
  const plain = (s: QuoteListState<Plural>): QuoteList => {
    const r = s as unknown as Record<string, unknown>;
    return {
      list: r[listKey] as unknown[],
      lastUpdate: s.lastUpdate,
      loading: s.loading,
      error: s.error,
      fetch: r[`fetch${plural}`] as () => Promise<void>,
      clear: r[`clear${plural}`] as () => void,
    };
  };
  return { create, plain };
}

/** A list's plain state as a hook and as a read, over its store. */
const plainly = <P extends string>(store: PageStore<QuoteListState<P>>, plain: (s: QuoteListState<P>) => QuoteList) => ({
  use: (): QuoteList => plain(store((s) => s)),
  read: (): QuoteList => plain(store.getState()),
});

const commodity = quoteStore("commodity_state", getCommodityQuote, "Commodities", "commodity");
const currency = quoteStore("currency_state", getCurrencyQuote, "Currencies", "currency");
const indexGlobal = quoteStore("index_global_state", getIndexGlobalQuote, "IndexGlobals", "index global");

export const createCommodityStore = commodity.create;
export const createCurrencyStore = currency.create;
export const createIndexGlobalStore = indexGlobal.create;

export const useCommodityStore = createCommodityStore();
export const useCurrencyStore = createCurrencyStore();
export const useIndexGlobalStore = createIndexGlobalStore();

export type WorldKind = "global" | "currency" | "commodity";

/** Each world list under plain names. */
export const WORLD_LISTS: Record<WorldKind, { use(): QuoteList; read(): QuoteList }> = {
  global: plainly(useIndexGlobalStore, indexGlobal.plain),
  currency: plainly(useCurrencyStore, currency.plain),
  commodity: plainly(useCommodityStore, commodity.plain),
};

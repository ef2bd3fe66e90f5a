// Market capitalisations per stock: all of them at sign-in, then one stock whenever an order book
// is built. A failed code is stored as a zero entry so the next partial load asks for it again.
import { localDateTimeText } from "../../libraries/reference/local_time";
import { pageStore } from "./store_kit";
import { getMarketCap } from "../../libraries/commands.generated";

export interface MarketCap {
  stock: string;
  listedshares: number;
  tradeableshares: number;
  prevprice: number;
  marketcap: number;
  lastupdate: string;
}

export const zeroMarketCap = (stock: string): MarketCap => ({
  stock,
  listedshares: 0,
  tradeableshares: 0,
  prevprice: 0,
  marketcap: 0,
  lastupdate: localDateTimeText(),
});

const bareCode = (code: string) => (code.endsWith(".RG") ? code.slice(0, -3) : code);

/** The codes one load asks for. */
export function marketCapRequest(list: readonly MarketCap[], codes: readonly string[], fullReload: boolean): string[] {
  const given = codes.map(bareCode);
  if (fullReload) return [...new Set([...list.map((e) => e.stock), ...given])];
  const known = new Map(list.map((e) => [e.stock, e]));
  return [...new Set(given.filter((c) => !known.get(c) || known.get(c)!.marketcap === 0))];
}

export interface MarketCapState {
  marketCapList: MarketCap[];
  getByStockCode(code: string): MarketCap;
  fetchMarketCap(codes: string[], fullReload?: boolean): Promise<void>;
}

export const createMarketCapStore = () =>
  pageStore<MarketCapState>({ name: "market-cap", persist: true, share: true }, (set, get) => ({
    marketCapList: [],
    getByStockCode: (code) => {
      const found = get().marketCapList.find((e) => e.stock === code);
      return found && found.marketcap !== 0 ? found : zeroMarketCap(code);
    },
    async fetchMarketCap(codes, fullReload = false) {
      const stockList = marketCapRequest(get().marketCapList, codes, fullReload);
      if (stockList.length === 0) return;
      const store = (entries: MarketCap[]) =>
        set((s) => ({
          marketCapList: fullReload ? entries : [...s.marketCapList.filter((e) => e.marketcap !== 0), ...entries],
        }));
      try {
        const answer = await getMarketCap<{ data?: MarketCap[] }>(stockList);
        store(Array.isArray(answer?.data) ? answer.data : []);
      } catch (e) {
        console.error(e, "Failed invoke get market cap");
        store(stockList.map(zeroMarketCap));
      }
    },
  }));

export const useMarketCapStore = createMarketCapStore();

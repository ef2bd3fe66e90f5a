// Stocks whose logo failed to load, so every window shows their fallback at once.
import { pageStore } from "./store_kit";

export interface StockIcon {
  stockCode: string;
  isError: boolean;
}

export interface StockIconState {
  icons: StockIcon[];
  isError(stockCode: string): boolean;
  setError(stockCode: string, isError: boolean): void;
  reset(): void;
}

export const createStockIconStore = () =>
  pageStore<StockIconState>({ name: "stock_icon_state", share: true }, (set, get) => ({
    icons: [],
    isError: (stockCode) => get().icons.find((i) => i.stockCode === stockCode)?.isError ?? false,
    setError: (stockCode, isError) =>
      set((s) => {
        const index = s.icons.findIndex((i) => i.stockCode === stockCode);
        if (index === -1) return { icons: [...s.icons, { stockCode, isError }] };
        const icons = [...s.icons];
        icons[index] = { stockCode, isError };
        return { icons };
      }),
    reset: () => set({ icons: [] }),
  }));

export const useStockIconStore = createStockIconStore();

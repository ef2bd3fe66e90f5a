// A request to fold the sections of the stock detail widget: it folds whenever the counter changes.
import { pageStore } from "../../context/stores/store_kit";

export interface StockDetailAccordionState {
  collapseRequestId: number;
  requestCollapse(): void;
}

export const useStockDetailAccordionStore = pageStore<StockDetailAccordionState>(
  { name: "stock_detail_accordion_state" },
  (set) => ({
    collapseRequestId: 0,
    requestCollapse: () => set((s) => ({ collapseRequestId: s.collapseRequestId + 1 })),
  }),
);

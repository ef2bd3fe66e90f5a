// Quotes: the running trade, the stock detail, the order books, the special board and the
// technical chart.
import { declareKind, labelWithStock, type FeatureModule } from "../../components/widget/widget_kind";
import { matrixFrameSize } from "./matrix";
import { orderBookOpened } from "./open_analytics";
import { useStockDetailAccordionStore } from "./stock_detail_accordion_store";

const MENU = "menu-stk-quote";

export const quotesModule: FeatureModule = {
  name: "quotes",
  kinds: [
    declareKind("stk-live-trade", "Running Trade", 400, 556, { menu: MENU }),
    declareKind("stk-stock-detail", "Stock Detail", 1150, 588, {
      menu: MENU,
      after: "stk-live-trade",
      maximise: true,
      open: {
        // Another stock shown in an open stock detail starts with its sections folded.
        reopen: (current, request) =>
          request.origin !== current.id && JSON.stringify(current.item_data ?? null) !== JSON.stringify(request.data ?? null)
            ? () => useStockDetailAccordionStore.getState().requestCollapse()
            : null,
      },
    }),
    declareKind("stk-order-book", "Order Book", 380, 372, {
      menu: MENU,
      after: "stk-stock-detail",
      limit: 10,
      stripLabel: labelWithStock,
      open: { opened: orderBookOpened },
      menuExtra: { label: "Matrix Order Book", load: () => import("./matrix_menu") },
    }),
    declareKind("stk-matrix-order-book", "Matrix Order Book", 378, 344, {
      menu: MENU,
      after: "stk-order-book",
      hidden: true,
      open: { size: matrixFrameSize },
    }),
    declareKind("stk-papan-khusus", "Papan Khusus", 1000, 350, { menu: MENU, after: "stk-watchlist", maximise: true }),
    declareKind("stk-technical-analysis", "Technical Chart", 885, 617, { menu: "menu-stk-analysis", after: "stk-company-detail" }),
    declareKind("stk-debug-orderbook-subscription", "Debug Order Book Subscription", 380, 372, { menu: "menu-debug" }),
  ],
};

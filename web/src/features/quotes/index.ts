// Quotes: the running trade, the stock detail, the order books, the top 50 and the
// technical chart.
import { lazy } from "react";

import { provide } from "../../components/widget/slot";
import { declareKind, labelWithStock, type FeatureModule } from "../../components/widget/widget_kind";
import { LiveTradeDetail } from "./live_trade_detail";
import { matrixFrameSize } from "./matrix";
import { orderBookOpened } from "./open_analytics";
import { useStockDetailAccordionStore } from "./stock_detail_accordion_store";
import { TradeDone } from "./trade_done_views";

const MENU = "menu-stk-quote";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** The stock's order book list; a click on a row hands its price over. */
    "order-book": {
      stockCode: string;
      onPrice?: (price: number) => void;
      /** The widget that draws it: the book's stream lives while that widget is open. */
      widgetId?: string;
    };
    /** The stock's trade-done table (lots and values by price). */
    "trade-done": { stockCode: string };
    /** The stock's running trade, newest first; each embedding view follows it under a listener name of its own. */
    "running-trade": { stockCode: string; listenerName?: string; rowCount?: number; isFastOrder?: boolean };
    /** The stock detail's technical chart of the stock. */
    "technical-chart": { stockCode: string };
  }
}

export const quotesModule: FeatureModule = {
  name: "quotes",
  kinds: [
    declareKind("stk-live-trade", "Running Trade", 400, 556, { menu: MENU, load: () => import("./live_trade_widget") }),
    declareKind("stk-stock-detail", "Stock Detail", 1150, 588, {
      menu: MENU,
      after: "stk-live-trade",
      maximise: true,
      load: () => import("./stock_detail_widget"),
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
      load: () => import("./order_book_widget"),
      menuExtra: { label: "Matrix Order Book", load: () => import("./matrix_menu") },
    }),
    declareKind("stk-matrix-order-book", "Matrix Order Book", 378, 344, {
      menu: MENU,
      after: "stk-order-book",
      hidden: true,
      open: { size: matrixFrameSize },
      load: () => import("./matrix_order_book_widget"),
    }),
    declareKind("stk-top-50-stocks", "Top 50 Regular Stocks", 1000, 354, {
      menu: MENU,
      after: "stk-matrix-order-book",
      maximise: true,
      load: () => import("./top50_widget"),
    }),
    declareKind("stk-technical-analysis", "Technical Chart", 885, 617, {
      menu: "menu-stk-analysis",
      after: "stk-company-detail",
      load: () => import("./technical_chart_widget"),
    }),
    declareKind("stk-debug-orderbook-subscription", "Debug Order Book Subscription", 380, 372, { menu: "menu-debug", load: () => import("./debug_order_book_widget") }),
  ],
  provides: [provide("trade-done", TradeDone), provide("running-trade", LiveTradeDetail), provide("order-book", lazy(() => import("./order_form_book_panel"))),
    provide("technical-chart", lazy(() => import("./technical_chart_view").then((m) => ({ default: m.TechnicalChartTab })))),
  ],
};

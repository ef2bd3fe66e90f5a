// Indices and market overviews: the index widget (domestic with its chart, world indices,
// currencies, commodities), the composite summary of stored layouts, the special boards, the
// half-day recap and the stock heat map.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const ANALYSIS = "menu-stk-analysis";

export const indicesModule: FeatureModule = {
  name: "indices",
  kinds: [
    declareKind("stk-papan-khusus", "Papan Khusus", 1000, 350, {
      menu: "menu-stk-quote",
      after: "stk-watchlist",
      maximise: true,
      load: () => import("./special_boards_widget"),
    }),
    declareKind("stk-index", "Index", 364, 470, { menu: "menu-stk-quote", after: "stk-papan-khusus", load: () => import("./index_widget") }),
    declareKind("stk-half-day-recap", "Half Day Recap", 400, 486, {
      menu: ANALYSIS,
      after: "stk-broker-analysis",
      load: () => import("./half_day_recap_widget"),
    }),
    declareKind("stk-stock-heatmap", "Stock Heatmap", 1000, 700, {
      menu: ANALYSIS,
      after: "stk-top-stock",
      maximise: true,
      load: () => import("./heatmap_widget"),
    }),
  ],
  storedKinds: [declareKind("stk-ihsg", "IHSG", 420, 334, { load: () => import("./ihsg_widget") })],
};

// Market statistics: the day's recaps, the top stocks and the heat map.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const ANALYSIS = "menu-stk-analysis";

export const statisticsModule: FeatureModule = {
  name: "statistics",
  kinds: [
    declareKind("stk-half-day-recap", "Half Day Recap", 400, 486, { menu: ANALYSIS, after: "stk-broker-analysis" }),
    declareKind("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486, { menu: ANALYSIS, after: "stk-half-day-recap" }),
    declareKind("stk-top-stock", "Top Stock", 764, 415, { menu: ANALYSIS, after: "stk-foreign-domestic-activity" }),
    declareKind("stk-stock-heatmap", "Stock Heatmap", 1000, 700, { menu: ANALYSIS, after: "stk-top-stock", maximise: true }),
  ],
};

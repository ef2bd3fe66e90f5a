// Market statistics: the top-50 table, the foreign and domestic activity and the top stocks.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const ANALYSIS = "menu-stk-analysis";

export const statisticsModule: FeatureModule = {
  name: "statistics",
  kinds: [
    declareKind("stk-top-50-stocks", "Top 50 Regular Stocks", 1000, 354, { menu: "menu-stk-quote", after: "stk-matrix-order-book", maximise: true }),
    declareKind("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486, { menu: ANALYSIS, after: "stk-half-day-recap" }),
    declareKind("stk-top-stock", "Top Stock", 764, 415, { menu: ANALYSIS, after: "stk-foreign-domestic-activity" }),
  ],
};

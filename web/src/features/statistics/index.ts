// Market statistics: the foreign and domestic activity and the top stocks.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const ANALYSIS = "menu-stk-analysis";

export const statisticsModule: FeatureModule = {
  name: "statistics",
  kinds: [
    declareKind("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486, { menu: ANALYSIS, after: "stk-half-day-recap" }),
    declareKind("stk-top-stock", "Top Stock", 764, 415, { menu: ANALYSIS, after: "stk-foreign-domestic-activity" }),
  ],
};

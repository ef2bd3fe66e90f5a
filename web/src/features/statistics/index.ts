// Market statistics: the foreign and domestic activity and the top stocks.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { ForeignDomesticPart } from "./parts";

const ANALYSIS = "menu-stk-analysis";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** One stock's foreign and domestic activity over a range. */
    "foreign-domestic-activity": { stockCode: string };
  }
}

export const statisticsModule: FeatureModule = {
  name: "statistics",
  kinds: [
    declareKind("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486, {
      menu: ANALYSIS,
      after: "stk-half-day-recap",
      load: () => import("./foreign_domestic_widget"),
    }),
    declareKind("stk-top-stock", "Top Stock", 764, 415, { menu: ANALYSIS, after: "stk-foreign-domestic-activity", load: () => import("./top_stock_widget") }),
  ],
  provides: [provide("foreign-domestic-activity", ForeignDomesticPart)],
};

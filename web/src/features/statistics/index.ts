// Market statistics and company research: the foreign and domestic activity, the top stocks, the
// company detail, and the stock detail's research tabs (key statistics, comparison, seasonality,
// profile), which this module lends to the stock detail.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { ComparisonTab } from "./comparison_tab";
import { KeyStatsTab } from "./key_stats_tab";
import { ForeignDomesticPart } from "./parts";
import { ProfileTab } from "./profile_tab";
import { SeasonalityTab } from "./seasonality_tab";

const ANALYSIS = "menu-stk-analysis";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** One stock's foreign and domestic activity over a range. */
    "foreign-domestic-activity": { stockCode: string };
    /** A stock's key statistics: its quarterly figures, ratios, dividends and statement summaries. */
    "stock-key-stats": { stockCode: string };
    /** A stock beside up to three others the user picks. */
    "stock-comparison": { stockCode: string };
    /** A stock's monthly returns over the last ten years. */
    "stock-seasonality": { stockCode: string };
    /** The profile of a stock's company: background, management, holders. */
    "stock-profile": { stockCode: string };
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
    declareKind("stk-company-detail", "Company Detail", 762, 350, {
      menu: ANALYSIS,
      after: "stk-financial-ratio",
      load: () => import("./company_detail_widget"),
    }),
  ],
  provides: [
    provide("foreign-domestic-activity", ForeignDomesticPart),
    provide("stock-key-stats", KeyStatsTab),
    provide("stock-comparison", ComparisonTab),
    provide("stock-seasonality", SeasonalityTab),
    provide("stock-profile", ProfileTab),
  ],
};

// Financials: a company's financial highlights and ratios.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";

export const financialsModule: FeatureModule = {
  name: "financials",
  kinds: inMenuOrder("menu-stk-analysis", [
    declareKind("stk-financial-highlights", "Financial Highlights", 810, 340, { load: () => import("./financial_highlights_widget") }),
    declareKind("stk-financial-ratio", "Financial Ratio", 810, 290, { load: () => import("./financial_ratio_widget") }),
  ]),
};

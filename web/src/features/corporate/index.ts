// Corporate: a company's details and the calendar of corporate actions.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const corporateModule: FeatureModule = {
  name: "corporate",
  kinds: [
    declareKind("stk-company-detail", "Company Detail", 630, 660, { menu: "menu-stk-analysis", after: "stk-financial-ratio" }),
    declareKind("stk-calendar", "Calendar", 762, 408, { menu: "menu-stk-calendar" }),
  ],
};

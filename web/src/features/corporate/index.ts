// Corporate: the calendar of corporate actions.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const corporateModule: FeatureModule = {
  name: "corporate",
  kinds: [
    declareKind("stk-calendar", "Calendar", 762, 408, { menu: "menu-stk-calendar" }),
  ],
};

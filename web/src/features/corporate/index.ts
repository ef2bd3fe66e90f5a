// Corporate: the calendar of corporate actions, the list of current corporate actions with their
// news, and a stock's corporate actions for the stock detail.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { CorpActionView } from "./corp_action_view";

export { CorpActionView } from "./corp_action_view";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** The corporate actions of one stock (the stock detail's "Corp Action" tab). */
    "corporate-action-view": { stockCode: string };
  }
}

export const corporateModule: FeatureModule = {
  name: "corporate",
  kinds: [
    declareKind("stk-calendar", "Calendar", 762, 408, { menu: "menu-stk-calendar", load: () => import("./calendar_widget") }),
  ],
  // Offered in no menu: drawn when a saved workspace holds it.
  storedKinds: [declareKind("stk-corp-news", "Corporate Actions", 790, 430, { load: () => import("./corporate_actions_widget") })],
  provides: [provide("corporate-action-view", CorpActionView)],
};

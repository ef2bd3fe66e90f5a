// Settings: notifications, help and what is new, after the Security items and the trading budget.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const MENU = "menu-settings";
const HIDDEN = { menu: MENU, hidden: true } as const;

export const settingsModule: FeatureModule = {
  name: "settings",
  kinds: [
    declareKind("separator", "Separator", 0, 0, { ...HIDDEN, after: "stk-setting-reset-pin" }),
    declareKind("stk-notifications", "Notification", 380, 450, { ...HIDDEN, after: "stk-setting-budget" }),
    declareKind("stk-help", "Help", 430, 280, { ...HIDDEN, after: "stk-notifications", settings: { section: "after", label: "Help", rank: 1 } }),
    declareKind("stk-about", "What''s new", 430, 280, { ...HIDDEN, after: "stk-help", settings: { section: "after", label: "What's New", rank: 2 } }),
  ],
};

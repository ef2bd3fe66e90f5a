// Settings: notifications, help and what is new, after the Security items and the trading budget;
// the alert switches, the market information and the notification list drawn from stored layouts.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const MENU = "menu-settings";
const HIDDEN = { menu: MENU, hidden: true } as const;

export const settingsModule: FeatureModule = {
  name: "settings",
  kinds: [
    declareKind("separator", "Separator", 0, 0, { ...HIDDEN, after: "stk-setting-reset-pin" }),
    declareKind("stk-notifications", "Notification", 380, 450, { ...HIDDEN, after: "stk-setting-budget" }),
    declareKind("stk-help", "Help", 430, 280, {
      ...HIDDEN,
      after: "stk-notifications",
      settings: { section: "after", label: "Help", rank: 1 },
      load: () => import("./help_widget"),
    }),
    declareKind("stk-about", "What''s new", 430, 280, {
      ...HIDDEN,
      after: "stk-help",
      settings: { section: "after", label: "What's New", rank: 2 },
      load: () => import("./about_widget"),
    }),
  ],
  storedKinds: [
    declareKind("stk-notification", "Notification", 380, 450, { load: () => import("./notification_list_widget") }),
    declareKind("stk-setting-set-alert", "Set Alerts", 440, 292, { load: () => import("./set_alert_widget") }),
    declareKind("stk-setting-market-info", "Market Info", 480, 360, { load: () => import("./market_info_widget") }),
  ],
};

// Security: the password, the PIN and the devices of the account.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";

export const securityModule: FeatureModule = {
  name: "security",
  kinds: [
    ...inMenuOrder("menu-settings", [
      declareKind("stk-setting-change-password", "Change Password", 490, 400, { load: () => import("./change_password_widget") }),
      declareKind("stk-setting-reset-pin", "Change PIN", 420, 300, { load: () => import("./reset_pin_widget") }),
    ]),
    declareKind("stk-linked-devices", "Perangkat Terhubung", 380, 460, {
      menu: "menu-stk-account",
      after: "stk-online-cash-withdrawal",
      hidden: true,
      settings: { section: "before", label: "Perangkat Terhubung", rank: 3 },
      load: () => import("./linked_devices_widget"),
    }),
  ],
  storedKinds: [declareKind("stk-setting-change-pin", "Change PIN", 400, 390, { load: () => import("./change_pin_widget") })],
};

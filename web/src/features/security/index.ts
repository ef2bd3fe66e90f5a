// Security: the password and the PIN of the account.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";

export const securityModule: FeatureModule = {
  name: "security",
  kinds: inMenuOrder("menu-settings", [
    declareKind("stk-setting-change-password", "Change Password", 490, 400),
    declareKind("stk-setting-reset-pin", "Change PIN", 420, 300),
  ]),
};

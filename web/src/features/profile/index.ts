// The profile screen of the settings menu: the user's data as the broker keeps it.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const MENU = "menu-stk-account";

export const profileModule: FeatureModule = {
  name: "profile",
  kinds: [
    declareKind("stk-personal-data", "Profile", 380, 570, {
      menu: MENU,
      after: "stk-linked-devices",
      hidden: true,
      settings: { section: "before", label: "Profile", rank: 1 },
      load: () => import("./profile_widget"),
    }),
  ],
};

// e-IPO: the offerings open for subscription.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const ipoModule: FeatureModule = {
  name: "ipo",
  kinds: [declareKind("stk-ipo", "e-IPO", 1366, 588, { menu: "menu-stk-ipo", maximise: true, load: () => import("./ipo_widget") })],
};

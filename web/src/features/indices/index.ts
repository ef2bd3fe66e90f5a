// Indices: the domestic and world indices with their charts.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const indicesModule: FeatureModule = {
  name: "indices",
  kinds: [declareKind("stk-index", "Index", 364, 470, { menu: "menu-stk-quote", after: "stk-papan-khusus" })],
};

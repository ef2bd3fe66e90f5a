// Ideas: the broker's research, stock picks and news.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const ideasModule: FeatureModule = {
  name: "ideas",
  kinds: [declareKind("stk-ideas", "Kovra+ Ideas", 764, 700, { menu: "menu-stk-kovra-ideas", load: () => import("./ideas_widget") })],
};

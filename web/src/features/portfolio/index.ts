// Portfolio: the stock account's holdings and their value.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const portfolioModule: FeatureModule = {
  name: "portfolio",
  kinds: [
    declareKind("stk-portfolio", "Portfolio", 762, 626, {
      menu: "menu-stk-account",
      pin: true,
      maximise: true,
      hotkey: "mod+p",
      load: () => import("./portfolio_widget"),
    }),
  ],
};

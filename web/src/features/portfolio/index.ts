// Portfolio: the stock account's holdings and their value.
import { panel } from "../../components/widget/panel_slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { portfolioOpened } from "./analytics";
import { PortfolioListPanel } from "./portfolio_list_panel";

export const portfolioModule: FeatureModule = {
  name: "portfolio",
  kinds: [
    declareKind("stk-portfolio", "Portfolio", 762, 626, {
      menu: "menu-stk-account",
      pin: true,
      maximise: true,
      hotkey: "mod+p",
      open: { opened: portfolioOpened },
      load: () => import("./portfolio_widget"),
    }),
  ],
  // Offered in no menu: drawn when a saved workspace holds it.
  storedKinds: [
    declareKind("stk-asset-allocation", "Asset Allocation", 500, 280, { maximise: true, load: () => import("./asset_allocation_widget") }),
    declareKind("stk-gain-loss", "Gain/Loss", 762, 500, {
      pin: true,
      load: () => import("./stored_widgets").then((m) => ({ default: m.GainLossWidget })),
    }),
    declareKind("stk-investment-journey", "Investment Journey", 762, 500, {
      pin: true,
      load: () => import("./stored_widgets").then((m) => ({ default: m.InvestmentJourneyWidget })),
    }),
  ],
  panels: [panel("portfolio-list", PortfolioListPanel)],
};

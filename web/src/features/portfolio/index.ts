// Portfolio: the stock account's holdings and their value.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { portfolioOpened } from "./analytics";
import { PortfolioListPanel } from "./portfolio_list_panel";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** The account's portfolio list; a click on a stock code hands the code (and the row's last price) over. */
    "portfolio-list": { accountCode: string; onStock?: (stockCode: string, price?: number) => void };
  }
}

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
  provides: [provide("portfolio-list", PortfolioListPanel)],
};

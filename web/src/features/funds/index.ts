// Mutual funds: the catalogue, recommendations, the fund account, orders and the simulation.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";

const PIN = { pin: true } as const;

export const fundsModule: FeatureModule = {
  name: "funds",
  kinds: [
    ...inMenuOrder("menu-mtl-product", [
      declareKind("mtl-all-mutual-funds", "All Mutual Funds", 1000, 490),
      declareKind("mtl-product-detail", "Product Detail", 657, 570),
      declareKind("mtl-favorite", "Watchlist", 1012, 350),
      declareKind("mtl-comparison", "Comparison", 672, 530),
    ]),
    ...inMenuOrder("menu-mtl-recommendation", [
      declareKind("mtl-invesment-ideas", "Investment Ideas", 776, 400),
      declareKind("mtl-mutual-funds-recommendation", "Mutual Fund Recommendations", 1242, 487),
      declareKind("mtl-mutual-funds-based-on-risk-profile", "Mutual Funds Based On Risk Profile", 809, 530),
    ]),
    ...inMenuOrder("menu-mtl-account", [
      declareKind("mtl-portfolio", "Portfolio", 910, 450, PIN),
      declareKind("mtl-portfolio-detail", "Portfolio Detail", 657, 570, { pin: true, hidden: true }),
      declareKind("mtl-update-risk-profile", "Update Risk Profile", 809, 530),
    ]),
    ...inMenuOrder("menu-mtl-order", [
      declareKind("mtl-buy-order", "Buy Order", 600, 300, PIN),
      declareKind("mtl-sell-order", "Sell Order", 600, 300, PIN),
      declareKind("mtl-switching-order", "Switch Order", 600, 300, PIN),
      declareKind("mtl-order-list", "Order List", 985, 354, PIN),
      declareKind("mtl-order-history", "Order History", 711, 354, PIN),
    ]),
    declareKind("mtl-invesment-simulation", "Investment Simulation", 500, 300, { menu: "menu-mtl-analysis" }),
  ],
};

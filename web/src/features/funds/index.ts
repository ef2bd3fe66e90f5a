// Mutual funds: the catalogue, recommendations, the fund account, orders and the simulation.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";
import { provide } from "../../components/widget/slot";
import { FundGlobalSearchSlot } from "./fund_global_search_slot";
import { fundPositionReactions } from "./mf_position_store";
import "./sign_in";

const PIN = { pin: true } as const;

// Choosing the open Order List again reads today's orders again: its last read may have failed while
// the broker was away, and the list then stands empty although the broker holds the orders.
const readOrderListAgain = () => void import("./fund_order_lists").then((lists) => lists.reloadTodayOrders());

export const fundsModule: FeatureModule = {
  name: "funds",
  provides: [provide("global-search", FundGlobalSearchSlot)],
  reactions: fundPositionReactions,
  kinds: [
    ...inMenuOrder("menu-mtl-product", [
      declareKind("mtl-all-mutual-funds", "All Mutual Funds", 1200, 490, { load: () => import("./all_funds_widget") }),
      declareKind("mtl-product-detail", "Product Detail", 657, 570, { load: () => import("./product_detail_widget") }),
      declareKind("mtl-favorite", "Watchlist", 1012, 350, { load: () => import("./fund_watchlist_widget") }),
      declareKind("mtl-comparison", "Comparison", 672, 530, { load: () => import("./comparison_widget") }),
    ]),
    ...inMenuOrder("menu-mtl-recommendation", [
      declareKind("mtl-invesment-ideas", "Investment Ideas", 776, 400, { load: () => import("./ideas_widget") }),
      declareKind("mtl-mutual-funds-recommendation", "Mutual Fund Recommendations", 1242, 487, { load: () => import("./recommendation_widget") }),
      declareKind("mtl-mutual-funds-based-on-risk-profile", "Mutual Funds Based On Risk Profile", 809, 530, { load: () => import("./model_portfolio_widget") }),
    ]),
    ...inMenuOrder("menu-mtl-account", [
      declareKind("mtl-portfolio", "Portfolio", 910, 450, { ...PIN, load: () => import("./portfolio_widget") }),
      declareKind("mtl-portfolio-detail", "Portfolio Detail", 910, 465, { ...PIN, hidden: true, load: () => import("./portfolio_detail_widget") }),
      declareKind("mtl-update-risk-profile", "Update Risk Profile", 809, 530, { load: () => import("./update_risk_profile_widget") }),
    ]),
    ...inMenuOrder("menu-mtl-order", [
      declareKind("mtl-buy-order", "Buy Order", 600, 300, { ...PIN, load: () => import("./buy_order_widget") }),
      declareKind("mtl-sell-order", "Sell Order", 600, 300, { ...PIN, load: () => import("./sell_order_widget") }),
      declareKind("mtl-switching-order", "Switch Order", 600, 300, { ...PIN, load: () => import("./switching_order_widget") }),
      declareKind("mtl-order-list", "Order List", 985, 354, { ...PIN, load: () => import("./order_list_widget"), open: { reopen: () => readOrderListAgain } }),
      declareKind("mtl-order-history", "Order History", 711, 354, { ...PIN, load: () => import("./order_history_widget") }),
    ]),
    declareKind("mtl-invesment-simulation", "Investment Simulation", 500, 360, { menu: "menu-mtl-analysis", load: () => import("./simulation_widget") }),
  ],
};

// Orders: the order forms of the stock account. They carry their analytics names, which the
// widget lock's events report; an opening with data fills the form's stock and price first.
import { declareKind, labelWithStock, type FeatureModule, type OpenRequestData } from "../../components/widget/widget_kind";
import { buyOrderOpened, sellOrderOpened } from "./open_analytics";
import { simpleOrderOpened } from "./simple_order_entry";

const MENU = "menu-stk-order";

// The form store comes with the forms, not with the catalogue.
const openForm = (side: "buy" | "sell") => (request: OpenRequestData) =>
  void import("./order_form_store").then(({ openFormWith }) => openFormWith(side, request.data));
const PIN = { menu: MENU, pin: true } as const;

export const ordersModule: FeatureModule = {
  name: "orders",
  kinds: [
    declareKind("stk-simple-order", "Simple Order", 300, 520, {
      ...PIN,
      analytics: "Simple_Order",
      limit: null,
      stripLabel: labelWithStock,
      open: { opened: simpleOrderOpened },
      load: () => import("./simple_order_widget"),
    }),
    declareKind("stk-buy-order", "Buy Order", 620, 600, {
      ...PIN,
      analytics: "Buy_Order",
      hotkey: "f2",
      open: { opening: openForm("buy"), opened: buyOrderOpened },
      load: () => import("./buy_order_widget"),
    }),
    declareKind("stk-sell-order", "Sell Order", 620, 539, {
      ...PIN,
      analytics: "Sell_Order",
      hotkey: "f4",
      open: { opening: openForm("sell"), opened: sellOrderOpened },
      load: () => import("./sell_order_widget"),
    }),
    // The trading budget stands in the Settings menu, after its separator.
    declareKind("stk-setting-budget", "Setting Budget", 300, 200, { menu: "menu-settings", after: "separator", hidden: true, load: () => import("./budget_widget") }),
  ],
};

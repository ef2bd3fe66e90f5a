// Orders: the order forms of the stock account. They carry their analytics names, which the
// widget lock's events report.
import { declareKind, labelWithStock, type FeatureModule } from "../../components/widget/widget_kind";
import { buyOrderOpened, sellOrderOpened } from "./open_analytics";

const MENU = "menu-stk-order";
const PIN = { menu: MENU, pin: true } as const;

export const ordersModule: FeatureModule = {
  name: "orders",
  kinds: [
    declareKind("stk-simple-order", "Simple Order", 300, 520, { ...PIN, analytics: "Simple_Order", limit: null, stripLabel: labelWithStock }),
    declareKind("stk-buy-order", "Buy Order", 620, 600, { ...PIN, analytics: "Buy_Order", hotkey: "f2", open: { opened: buyOrderOpened } }),
    declareKind("stk-sell-order", "Sell Order", 620, 539, { ...PIN, analytics: "Sell_Order", hotkey: "f4", open: { opened: sellOrderOpened } }),
  ],
};

// Order lists: the stock account's order and trade lists, after the order forms in the Order menu.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";

export const orderListsModule: FeatureModule = {
  name: "order_lists",
  kinds: inMenuOrder("menu-stk-order", [
    declareKind("stk-order-list", "Order List", 705, 354, { after: "stk-fast-order", pin: true, maximise: true, hotkey: "mod+o" }),
    declareKind("stk-trade-list", "Trade List", 700, 360, { pin: true, maximise: true }),
  ]),
};

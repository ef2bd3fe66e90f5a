// Order lists: the stock account's order and trade lists, the widgets that amend and withdraw its
// orders and the fast-order ladder, in the Order menu after the order forms.
import { declareKind, inMenuOrder, type FeatureModule } from "../../components/widget/widget_kind";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { amendOrderOpened, fastOrderOpened } from "./open_analytics";
import { orderListParts } from "./panels";
import { orderListReactions } from "./reactions";

const PIN = { pin: true } as const;

export const orderListsModule: FeatureModule = {
  name: "order_lists",
  kinds: [
    ...inMenuOrder("menu-stk-order", [
      declareKind("stk-amend-order", "Amend Order", 620, 523, {
        ...PIN,
        after: "stk-sell-order",
        analytics: "Amend_Order",
        hotkey: "mod+a",
        open: { opened: amendOrderOpened },
        load: () => import("./amend_order_widget"),
      }),
      declareKind("stk-withdraw-order", "Withdraw Order", 560, 523, { ...PIN, analytics: "Withdraw_Order", hotkey: "mod+w", load: () => import("./withdraw_order_widget") }),
      declareKind("stk-fast-order", "Fast Order", 614, 700, {
        ...PIN,
        analytics: "Fast_Order",
        open: {
          refuse: () => (useFeatureConfig.getState().getFastOrderStatus() ? null : "Fast Order currently disabled!"),
          opened: fastOrderOpened,
        },
        load: () => import("./fast_order_widget"),
      }),
    ]),
    ...inMenuOrder("menu-stk-order", [
      declareKind("stk-order-list", "Order List", 705, 354, { ...PIN, after: "stk-fast-order", maximise: true, hotkey: "mod+o", load: () => import("./order_list_widget") }),
      declareKind("stk-trade-list", "Trade List", 700, 360, { ...PIN, maximise: true, load: () => import("./trade_list_widget") }),
    ]),
  ],
  reactions: orderListReactions,
  provides: orderListParts,
};

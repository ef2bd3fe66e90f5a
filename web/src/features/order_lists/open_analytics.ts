// The events of a new amend widget (where it was opened from and the order it opens with) and of a
// new fast order (where from, its stock and whether that stock is traded on margin).
import type { OpenHooks } from "../../components/widget/widget_kind";
import { track } from "../../libraries/analytics/analytics";
import { entryPoint, requestedStock } from "../../components/widget/open_events";
import { useOrderListStore } from "./order_list_stores";

const AMEND_ENTRY = { "stk-order-list": "Order_List_Amend_Button", hotkey: "Hotkey" };

export const amendOrderOpened: OpenHooks["opened"] = (_record, request) => {
  const ordId = (request.data as { ordId?: unknown } | null | undefined)?.ordId;
  const order = useOrderListStore.getState().orderList.find((o) => o.ordId === ordId);
  track("amend_order_opened", {
    "Entry Point": entryPoint(request.origin, AMEND_ENTRY),
    "Stock Symbol": order?.stockcode ?? requestedStock(request),
    "Order Side": order ? (order.buySell === "B" ? "Buy" : "Sell") : "",
    "Original Price": order?.ordPrice ?? 0,
    "Original Lot": order?.ordQty ?? 0,
  });
};

const FAST_ENTRY = { menu: "Menu_Order_Fast_Order", hotkey: "Hotkey" };

// The stock master (and the database under it) loads with the first fast order, not with the catalogue.
export const fastOrderOpened: OpenHooks["opened"] = (_record, request) => {
  const stock = requestedStock(request);
  const entry = entryPoint(request.origin, FAST_ENTRY);
  void import("../../context/stores/stock_init_store").then(({ useStockInit }) =>
    track("fast_order_opened", { "Entry Point": entry, "Stock Symbol": stock, "Is Margin": stock ? useStockInit.getState().getIsMargin(stock) : false }),
  );
};

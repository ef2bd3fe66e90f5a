// The events of a new order form (not one brought back): where it was opened from and its stock.
import type { OpenHooks } from "../../components/widget/widget_kind";
import { track } from "../../libraries/analytics/analytics";
import { entryPoint, requestedStock } from "../../components/widget/open_events";

const BUY_ENTRY = {
  menu: "Menu_Order_Buy_Order",
  hotkey: "Hotkey",
  "stk-stock-detail": "Stock_Detail_Buy_Button",
  "stk-portfolio": "Portfolio_List",
  "stk-ideas": "Kovra_Picks",
  "stk-buy-order": "Order_Book",
};
const SELL_ENTRY = {
  menu: "Menu_Order_Sell_Order",
  hotkey: "Hotkey",
  "stk-stock-detail": "Stock_Detail_Sell_Button",
  "stk-portfolio": "Portfolio_List",
  "stk-sell-order": "Order_Book",
};

const orderOpened =
  (event: string, names: Readonly<Record<string, string>>): OpenHooks["opened"] =>
  (_record, request) =>
    track(event, { "Entry Point": entryPoint(request.origin, names), "Stock Symbol": requestedStock(request) });

export const buyOrderOpened = orderOpened("order_entry_started", BUY_ENTRY);
export const sellOrderOpened = orderOpened("sell_order_opened", SELL_ENTRY);

// The event of a new order book: where it was opened from.
import type { OpenHooks } from "../../components/widget/widget_kind";
import { track } from "../../libraries/analytics/analytics";
import { entryPoint } from "../../components/widget/open_events";

const ORDER_BOOK_ENTRY = { menu: "Menu_Quote_Order_Book", "stk-order-book": "Order_Book_Plus_Button", "stk-watchlist": "Watchlist" };

export const orderBookOpened: OpenHooks["opened"] = (_record, request) =>
  track("order_book_opened", { "Entry Point": entryPoint(request.origin, ORDER_BOOK_ENTRY) });

// Order List.
import { OrderListWidget } from "./fund_order_list_widgets";

export default OrderListWidget;

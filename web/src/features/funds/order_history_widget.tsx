// Order History.
import { OrderHistoryWidget } from "./fund_order_list_widgets";

export default OrderHistoryWidget;

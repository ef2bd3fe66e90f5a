// Sell Order.
import { SellOrderWidget } from "./fund_order_forms";

export default SellOrderWidget;

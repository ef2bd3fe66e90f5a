// Buy Order.
import { BuyOrderWidget } from "./fund_order_forms";

export default BuyOrderWidget;

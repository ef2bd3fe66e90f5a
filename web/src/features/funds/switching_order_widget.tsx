// Switch Order.
import { SwitchOrderWidget } from "./fund_order_forms";

export default SwitchOrderWidget;

// The names the order lists show for the broker's order codes: status, smart-order status,
// advanced-order type and validity, as the order tables of every feature name them.
export {
  advancedConditionName as getAdvType,
  orderStatusLabel as getFullStatus,
  splitOrderStatusLabel as getSmartOrderStatus,
  validityTypeName as getOrderValidityType,
} from "../../libraries/order_status";

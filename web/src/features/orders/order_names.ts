// The names the order lists show for the broker's order codes: status, smart-order status,
// advanced-order type and validity.
import { nameOf } from "../../libraries/helpers";

const ORDER_STATUS: Readonly<Record<string, string>> = {
  O: "Open",
  SL: "Monitoring",
  P: "Partial Match",
  PT: "Pending Timer",
  RW: "Request Cancel",
  RA: "Request Amend",
  PS: "Pending Server",
  PN: "Pending New",
  PB: "Pending Basket",
  PJ: "Pending Server",
  R: "Reject",
  A: "Amended",
  M: "Matched",
  CM: "Cancelled Done",
  C: "Cancelled",
  S: "Stopped",
};

export const getFullStatus = (code: string) => nameOf(ORDER_STATUS, code, "-");

const SMART_ORDER_STATUS = { "0": "Void", "1": "Working", "2": "Rejected", "3": "Sent", "4": "Withdraw", "5": "Matched" };
export const getSmartOrderStatus = (code: string | number) => nameOf(SMART_ORDER_STATUS, code, "-");

/** `side` "B" or "S"; for a sell the type 2 depends on the operator (4 is a stop loss). */
export function getAdvType(side: string, type: number, operator?: number): string {
  switch (Number(type)) {
    case 0:
      return "Split";
    case 1:
      return "Split and Random";
    case 2:
      if (side.toUpperCase().startsWith("S")) return Number(operator) === 4 ? "Stop Loss" : "Sell on Strength";
      return "Auto Price";
    case 3:
      return "Trailing Stop";
    case 4:
      return "Breaking";
    case 5:
      return "Volume";
    case 6:
      return "GTC";
    default:
      return "-";
  }
}

const VALIDITY = { "0": "EOD", "1": "GTC", "2": "GTD", "6": "GTD" };
export const getOrderValidityType = (code: string | number) => nameOf(VALIDITY, code, "-");

// The names the order tables show for the broker's order codes: the order status (basic, market and
// advanced orders), the split-order status, the advanced order's condition and the validity type.
import { nameOf } from "./helpers";

const ORDER_STATUS: Readonly<Record<string, string>> = {
  O: "Open",
  R: "Reject",
  SL: "Monitoring",
  A: "Amended",
  P: "Partial Match",
  M: "Matched",
  PT: "Pending Timer",
  CM: "Cancelled Done",
  RW: "Request Cancel",
  C: "Cancelled",
  RA: "Request Amend",
  S: "Stopped",
  PS: "Pending Server",
  PN: "Pending New",
  PB: "Pending Basket",
  PJ: "Pending Server",
};

/** The status of an order; "-" for a code the broker has no name for. */
export const orderStatusLabel = (code: unknown) => nameOf(ORDER_STATUS, code, "-");

/** The advanced table's reading: a working order and a completed one are named so. */
export function advancedStatusLabel(code: unknown): string {
  if (code === "O") return "Working Order";
  if (code === "M") return "Completed";
  return orderStatusLabel(code);
}

const SPLIT_STATUS: Readonly<Record<string, string>> = { "0": "Void", "1": "Working", "2": "Rejected", "3": "Sent", "4": "Withdraw", "5": "Matched" };
export const splitOrderStatusLabel = (code: unknown) => nameOf(SPLIT_STATUS, code, "-");

/** The condition of an advanced order of `side` ("B"/"S"): for a sell, type 2 depends on the operator (4 is a stop loss). */
export function advancedConditionName(side: unknown, type: unknown, operator?: unknown): string {
  switch (Number(type)) {
    case 0:
      return "Split";
    case 1:
      return "Split and Random";
    case 2:
      if (String(side).toUpperCase().startsWith("S")) return Number(operator) === 4 ? "Stop Loss" : "Sell on Strength";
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

const VALIDITY: Readonly<Record<string, string>> = { "0": "EOD", "1": "GTC", "2": "GTD", "6": "GTD" };
export const validityTypeName = (code: unknown) => nameOf(VALIDITY, code, "-");

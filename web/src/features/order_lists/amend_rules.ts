// What an amendment may send: the chosen order as it was listed, the limits on price and lots, and
// the request's figures (the new total in shares, the matched part included).
import type { AmendTarget } from "./order_actions";

/** The order being amended, as it was when chosen (lots). */
export interface AmendChoice {
  stockCode: string;
  buySell: string;
  clOrderRef: string;
  orderID: string;
  ostatus: string;
  matchQty: number;
  oldOrdPrice: number;
  oldOrdQty: number;
}

/** Whether the form may be sent, and the inline message when it may not. */
export function amendCheck(choice: AmendChoice, price: number, lot: number, tradingLimit?: number): { ok: boolean; message?: string } {
  if (!(price >= 1) || !(lot >= 1) || !Number.isInteger(price) || !Number.isInteger(lot)) return { ok: false };
  if (!["O", "P"].includes(choice.ostatus)) return { ok: false };
  if (price === choice.oldOrdPrice && lot === choice.oldOrdQty - choice.matchQty) return { ok: false };
  if (choice.buySell === "B" && tradingLimit !== undefined && lot * 100 * price > tradingLimit) {
    return { ok: false, message: "Harga saham + biaya melebihi Buying Power" };
  }
  return { ok: true };
}

/** The request's target: the order's own id and reference, the new price and the new total in shares. */
export const amendTarget = (choice: AmendChoice, price: number, lot: number): AmendTarget => ({
  orderID: choice.orderID,
  oldCliOrderRef: choice.clOrderRef,
  stockCode: choice.stockCode,
  price,
  quantity: (choice.matchQty + lot) * 100,
});

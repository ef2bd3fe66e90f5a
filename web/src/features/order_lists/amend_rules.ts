// What an amendment may send: the chosen order as it was listed, the limits on price and lots, and
// the request's figures (the new total in shares, the matched part included).
import type { AmendTarget } from "./order_actions";

/** The limits an amendment of a buy is held to, as post_amend_trading_limit answers them. */
export interface TradingLimit {
  cash?: number;
  tradinglimit?: number;
}

/** The limits of an answer that carries them itself or under `data`. */
export function tradingLimitOf(answer: unknown): TradingLimit | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as { data?: unknown } & TradingLimit;
  return a.data && typeof a.data === "object" ? (a.data as TradingLimit) : a;
}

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

/** The lots a sell may be amended to: the shares still free (in lots, to two decimals) and the order's own remaining lots. */
export const sellableLots = (choice: AmendChoice, sellShares: number) =>
  Math.round((sellShares / 100) * 100) / 100 + choice.oldOrdQty - choice.matchQty;

/**
 * Whether the form may be sent, and the inline message when it may not. `sellShares` (the
 * position's free shares) bounds a sell; `onTick` is false for a price off its band's step.
 */
export function amendCheck(
  choice: AmendChoice,
  price: number,
  lot: number,
  tradingLimit?: number,
  more: { sellShares?: number; onTick?: boolean } = {},
): { ok: boolean; message?: string } {
  if (!(price >= 1) || !(lot >= 1) || !Number.isInteger(price) || !Number.isInteger(lot)) return { ok: false };
  if (!["O", "P"].includes(choice.ostatus)) return { ok: false };
  if (price === choice.oldOrdPrice && lot === choice.oldOrdQty - choice.matchQty) return { ok: false };
  if (choice.buySell === "B" && tradingLimit !== undefined && lot * 100 * price > tradingLimit) {
    return { ok: false, message: "Harga saham + biaya melebihi Buying Power" };
  }
  if (choice.buySell === "S" && more.sellShares !== undefined && sellableLots(choice, more.sellShares) < lot) {
    return { ok: false, message: "Melebihi lot yang tersedia" };
  }
  if (more.onTick === false) return { ok: false, message: "Fraksi harga tidak sesuai" };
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

/**
 * What a buy's amendment takes from the cash and from the buying power: the cash counts the money
 * the order holds already (its lots at its price), and what it cannot pay comes from the buying power.
 */
export function cashPaid(cashBalance: number, choice: Pick<AmendChoice, "oldOrdQty" | "oldOrdPrice">, total: number) {
  const cash = cashBalance + choice.oldOrdQty * choice.oldOrdPrice * 100;
  return cash < total ? { cash: Math.max(cash, 0), buyingPower: total - Math.max(cash, 0) } : { cash: total, buyingPower: 0 };
}

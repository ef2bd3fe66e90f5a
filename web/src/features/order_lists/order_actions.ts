// Withdrawing and amending orders: the requests carry the order's own id and reference as the user
// saw them, the session is asked first, and one bulk request holds exactly the chosen orders.
// Nothing here sends a request twice: a failure is shown and the lists refresh.
import { toast } from "sonner";

import { tell } from "../../libraries/core";
import { generateClOrderRef } from "../../libraries/helpers";
import { canAmend, canWithdraw } from "../../libraries/order_windows";
import { rejectionText } from "../../libraries/request_error";
import { postAmendBulkOrder, postAmendOrder, postWithdrawAdvancedOrder, postWithdrawOrder, postWithdrawOrderBulk, postWithdrawOrderSmart } from "../../libraries/commands.generated";

export const PROCESSING = "Cool, your order is being processed!";
export const WITHDRAW_PROCESSING = "Cool, your withdraw order is being processed!";
export const WITHDRAW_SESSION_REFUSED = "Cannot Withdraw: Action not available during this session.";
export const AMEND_SESSION_REFUSED = "Cannot Amend: Action not available during this session.";

/** An order as an action names it: its id and client reference as listed, and its stock. */
export interface OrderTarget {
  orderID: string;
  oldCliOrderRef: string;
  stockCode: string;
}

export interface CancelItem extends OrderTarget {
  newCliOrderRef: string;
}

interface BrokerAnswer {
  status?: number;
  message?: string;
  data?: { rejectReason?: string } | null;
}

/** The refusal text of a broker answer that refused (status -1), or null. */
export function refusalOf(answer: unknown): string | null {
  const a = answer as BrokerAnswer | null | undefined;
  if (!a || a.status !== -1) return null;
  return a.data?.rejectReason || a.message || "Order rejected";
}

/** The bulk items, a new reference each, in the order given. */
export const cancelItems = (targets: readonly OrderTarget[]): CancelItem[] =>
  targets.map((t) => ({ newCliOrderRef: generateClOrderRef(), oldCliOrderRef: t.oldCliOrderRef, orderID: t.orderID, stockCode: t.stockCode }));

export type ActionOutcome = "sent" | "refused" | "failed" | "session";

export const WITHDRAW_FAILED = "Failed to withdraw order";

/**
 * Withdraws one order (one target) or several in one bulk request; a failed call shows `failure`
 * (each view words its own).
 */
export async function withdrawOrders(account: string, targets: readonly OrderTarget[], failure = WITHDRAW_FAILED): Promise<ActionOutcome> {
  if (targets.length === 0) return "refused";
  if (!(await canWithdraw())) {
    toast.error(WITHDRAW_SESSION_REFUSED);
    return "session";
  }
  try {
    let answer: unknown;
    if (targets.length === 1) {
      const [t] = targets;
      answer = await postWithdrawOrder(
        JSON.stringify({ orderID: t.orderID, clientCode: account, oldCliOrderRef: t.oldCliOrderRef, newCliOrderRef: generateClOrderRef() }),
      );
    } else {
      answer = await postWithdrawOrderBulk(JSON.stringify({ clientCode: account, cancelItem: cancelItems(targets) }));
    }
    const refused = refusalOf(answer);
    if (refused) {
      toast.error(refused);
      return "refused";
    }
    toast.success(PROCESSING);
    return "sent";
  } catch (e) {
    console.error("[Withdraw Order]: ", JSON.stringify(e));
    toast.error(failure);
    return "failed";
  } finally {
    tell("RefreshPosition");
  }
}

/** Withdraws advanced orders one after another; a failure stops the rest. */
export async function withdrawAdvancedOrders(account: string, orders: ReadonlyArray<{ orderID: string; clOrderRef?: string }>): Promise<boolean> {
  try {
    for (const o of orders) {
      const answer = await postWithdrawAdvancedOrder(JSON.stringify({ clOrderRef: o.clOrderRef ?? "", clientCode: account, orderId: o.orderID }));
      const refused = refusalOf(answer);
      if (refused) throw new Error(refused);
    }
    toast.success(WITHDRAW_PROCESSING);
    return true;
  } catch (e) {
    console.error("[Withdraw Advanced Order]: ", e);
    toast.error(orders.length > 1 ? "Failed to process withdraw order!" : "Error sending withdraw order!");
    return false;
  } finally {
    tell("RefreshOrderList");
    tell("RefreshOrderListFast");
  }
}

export async function withdrawSplitOrder(account: string, orderNo: string): Promise<boolean> {
  try {
    const answer = (await postWithdrawOrderSmart(JSON.stringify({ clientCode: account, orderNo }))) as { error?: unknown; message?: string } | null;
    if (answer && answer.error) {
      toast.error(`Failed to send withdraw order: ${answer.message ?? ""}`);
      return false;
    }
    toast.success(WITHDRAW_PROCESSING);
    return true;
  } catch (e) {
    console.error("[Withdraw Split Order]: ", e);
    toast.error("Error sending withdraw order!");
    return false;
  }
}

export interface AmendTarget extends OrderTarget {
  /** The new price. */
  price: number;
  /** The new total quantity in shares, the matched part included. */
  quantity: number;
}

/** Amends one order to a new price and quantity. */
export async function amendOrder(account: string, t: AmendTarget): Promise<ActionOutcome> {
  if (!(await canAmend())) {
    toast.error(AMEND_SESSION_REFUSED);
    return "session";
  }
  try {
    const answer = await postAmendOrder(
      JSON.stringify({
        clientCode: account,
        orderID: t.orderID,
        newCliOrderRef: generateClOrderRef(),
        newOrdPeriod: 0,
        newPrice: t.price,
        newQty: t.quantity,
        newTimeInForce: "0",
        oldCliOrderRef: t.oldCliOrderRef,
        parent: false,
      }),
    );
    const refused = refusalOf(answer);
    if (refused) {
      toast.error(refused);
      return "refused";
    }
    toast.success(PROCESSING);
    return "sent";
  } catch (e) {
    console.error("[Amend Order]: ", JSON.stringify(e));
    toast.error(rejectionText(e) || "Error when amend order");
    return "failed";
  } finally {
    tell("RefreshPosition");
  }
}

/** Moves several orders to one price in one request, each keeping its quantity (shares). */
export async function amendOrdersTo(account: string, price: number, orders: ReadonlyArray<OrderTarget & { quantity: number }>): Promise<ActionOutcome> {
  if (!(await canAmend())) {
    toast.error(AMEND_SESSION_REFUSED);
    return "session";
  }
  try {
    const amendItem = orders.map((o) => ({
      newCliOrderRef: generateClOrderRef(),
      newOrdPeriod: 0,
      newPrice: price,
      newQty: o.quantity,
      newTimeInForce: "0",
      oldCliOrderRef: o.oldCliOrderRef,
      orderID: o.orderID,
    }));
    const answer = await postAmendBulkOrder(JSON.stringify({ amendItem, clientCode: account }));
    const refused = refusalOf(answer);
    if (refused) {
      toast.error(refused);
      return "refused";
    }
    toast.success(PROCESSING);
    return "sent";
  } catch (e) {
    console.error("[Amend Order]: ", JSON.stringify(e));
    toast.error("Error when amend order");
    return "failed";
  } finally {
    tell("RefreshPosition");
  }
}

// Sending a submitted order, once. An order is never sent again by the page: a time-out or a
// dropped answer leaves its outcome unknown, so the page shows the failure, leaves the form as it
// was for the user to look before sending anything again, and refreshes the positions and order
// lists from the broker instead. While one order of a side is on its way, a second one of that side
// (held Enter, a second form, the switch off, a form in another window of the page) is dropped.
import { useSyncExternalStore } from "react";
import { toast } from "sonner";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockInit } from "../../context/stores/stock_init_store";
import { tell } from "../../libraries/core";
import { getDatabase } from "../../context/database";
import { withPageLock } from "../../libraries/page_lock";
import { rejectionText } from "../../libraries/request_error";
import { postOrderMarket } from "./api/post_order_market";
import { useBuyingPowerStore } from "./buying_power_store";
import { advancedRequest, basicRequest, marketArgs } from "./order_requests";
import { LOT, type OrderFormValues, type Side } from "./order_rules";
import { postBuySellOrder, postBuySellOrderAdvanced, postBuySellOrderSmart } from "../../libraries/commands.generated";

export const PROCESSED = "Cool, your order is being processed";
export const SENDING_ELSEWHERE = "An order of this side is already on its way from another window";
const FALLBACK = "Something went wrong";

interface OrderAnswer {
  status?: number | string;
  message?: string;
  data?: { rejectReason?: string } | null;
}

/**
 * What became of a form's order: "answered" (the broker took or refused it), "failed" (the call
 * failed: refused by the gateway, or its outcome unknown), "unsent" (its stock is not in the stock
 * master) or "dropped" (another order of the side was on its way, here or in another window).
 */
export type Placement = "answered" | "failed" | "unsent" | "dropped";

const inFlight = new Set<Side>();
const watchers = new Set<() => void>();
const changed = () => watchers.forEach((w) => w());

/** Whether an order of this side is on its way in this window. */
export const isSending = (side: Side) => inFlight.has(side);

/** The stock's lot size from the local stock master; null when the stock is not there. */
async function databaseLotSize(stockCode: string): Promise<number | null> {
  const db = await getDatabase();
  const rows = await db.select<Array<{ lot_size?: unknown }>>("SELECT lot_size from all_stock WHERE stockcode = $1 LIMIT 1", [stockCode]);
  if (rows.length === 0) return null;
  const size = Number(rows[0].lot_size);
  return size > 0 ? size : LOT;
}

function memoryLotSize(stockCode: string): number {
  const size = Number(useStockInit.getState().getStockData(stockCode)?.lot_size);
  return size > 0 ? size : LOT;
}

function showAnswer(side: Side, answer: OrderAnswer, rejected: boolean) {
  if (!rejected) {
    toast.success(PROCESSED);
    return;
  }
  console.debug(`[${side === "buy" ? "Buy" : "Sell"} Order]: ${JSON.stringify(answer)}`);
  const reason = answer?.data?.rejectReason || answer?.message;
  if (reason) toast.error(reason);
}

function showFailure(e: unknown): Placement {
  console.error(e);
  toast.error(rejectionText(e) || FALLBACK);
  return "failed";
}

/** The placement itself. The lists are refreshed after whatever answer. */
async function sendOrder(side: Side, values: OrderFormValues, account: string): Promise<Placement> {
  try {
    const now = Date.now();
    if (values.order_type === "advanced") {
      const body = advancedRequest(side, values, { account, lotSize: memoryLotSize(values.stockCode), now });
      try {
        const answer = await postBuySellOrderAdvanced<OrderAnswer>(JSON.stringify(body));
        showAnswer(side, answer, Number(answer?.status) !== 0);
        return "answered";
      } catch (e) {
        return showFailure(e);
      }
    }
    const lotSize = await databaseLotSize(values.stockCode).catch((e: unknown) => {
      console.error(e);
      return null;
    });
    if (lotSize === null) {
      console.error(`Stock ${values.stockCode} is not in the stock master: the order is not sent`);
      toast.error(`Stock ${values.stockCode} not found`);
      return "unsent";
    }
    try {
      const answer =
        values.order_type === "market"
          ? await postOrderMarket<OrderAnswer>(marketArgs(side, values, { account, lotSize, now }))
          : await (values.splitMode === 3 ? postBuySellOrderSmart : postBuySellOrder)<OrderAnswer>(
              JSON.stringify(basicRequest(side, values, { account, lotSize, now })),
            );
      showAnswer(side, answer, Number(answer?.status) === -1);
      return "answered";
    } catch (e) {
      return showFailure(e);
    }
  } finally {
    tell("RefreshPosition");
    // The lists show what the broker took, whatever this answer said.
    tell("RefreshOrderList");
    if (values.order_type !== "market") void useBuyingPowerStore.getState().setBuyingPower(account, values.stockCode);
  }
}

const REFUSED = Symbol("another window is sending");

/** The lock of a side's placements, the same in every window of the page. */
export const orderLockName = (side: Side) => `kovraplus-order-${side}`;

/** The order once, under the side's lock of all windows. */
async function place(side: Side, values: OrderFormValues): Promise<Placement> {
  // Taken before anything is awaited: a held Enter's next press comes within the same moment.
  if (inFlight.has(side)) return "dropped";
  inFlight.add(side);
  changed();
  const account = useAccountStore.getState().currentUserId;
  try {
    const sent = await withPageLock(orderLockName(side), () => sendOrder(side, values, account), REFUSED);
    if (sent !== REFUSED) return sent;
    toast.error(SENDING_ELSEWHERE);
    return "dropped";
  } finally {
    inFlight.delete(side);
    changed();
  }
}

/**
 * Sends the order of the form once; resolves whether it was sent (false: another of the side was on
 * its way, here or in another window, or the stock is unknown). Whatever the outcome of a sent
 * order, the positions and lists are refreshed.
 */
export async function placeOrder(side: Side, values: OrderFormValues): Promise<boolean> {
  const placed = await place(side, values);
  return placed === "answered" || placed === "failed";
}

/**
 * A form's send: "dropped" when an order of the side is on its way (a second press is not a new
 * order; the form and its dialog stay as they are), else the order once and what became of it.
 */
export async function sendFromForm(side: Side, values: OrderFormValues): Promise<Placement> {
  if (isSending(side)) return "dropped";
  try {
    return await place(side, values);
  } catch (e) {
    // Whether it went is not known.
    console.error(e);
    return "failed";
  }
}

const subscribe = (watcher: () => void) => {
  watchers.add(watcher);
  return () => void watchers.delete(watcher);
};

/** Whether an order of the side is on its way, for a button to show it. */
export const useSending = (side: Side): boolean => useSyncExternalStore(subscribe, () => inFlight.has(side));

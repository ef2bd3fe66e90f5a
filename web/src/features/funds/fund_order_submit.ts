// Sending a fund order, once. A fund order is not idempotent: a time-out leaves its outcome unknown,
// so the page never sends it again; it shows the failure and reads the order list and the cash
// again instead. Each order carries a fresh client reference from the secure source the stock
// orders use. While one fund order is on its way (a held Enter, a second form, another window of
// the page), another is dropped.
import { useSyncExternalStore } from "react";
import { toast } from "sonner";

import { tell } from "../../libraries/core";
import { generateClOrderRef } from "../../libraries/helpers";
import { withPageLock } from "../../libraries/page_lock";
import { rejectionText } from "../../libraries/request_error";
import { reloadTodayOrders } from "./fund_order_lists";
import { buyMutualFund, postRedeem, switchingMutualFund } from "../../libraries/commands.generated";

/** What the forms send; amounts and units as the texts entered, never rounded here. */
export type FundOrder =
  | { kind: "subscribe"; productCode: string; invAmount: string }
  | { kind: "redeem"; productCode: string; unit: string; isFull: boolean }
  | { kind: "switch"; productCodeOut: string; productCodeIn: string; unit: string };

export interface FundOrderAccount {
  cif: string;
  invNo: string;
}

export interface FundOrderAnswer {
  msg?: { docno?: string; err_code?: unknown; err_msg?: unknown };
  status?: string;
}

/** "answered": the fund service took it (a decoded answer is a success); "failed": refused or unknown; "dropped": another was on its way. */
export type FundPlacement = "answered" | "failed" | "dropped";

export const FUND_ORDER_LOCK = "kovraplus-fund-order";
export const FUND_ORDER_SENDING_ELSEWHERE = "A fund order is already on its way from another window";
export const FUND_ORDER_PROCESSED = "Cool, your order is being processed!";
export const FUND_SWITCH_PLACED = "Success switching order";

const FAILURE_LOG: Record<FundOrder["kind"], string> = {
  subscribe: "Failed invoke buy mutual fund",
  redeem: "Failed invoke post redeem",
  switch: "Failed invoke switching mutual fund",
};

let inFlight = false;
const watchers = new Set<() => void>();
const changed = () => watchers.forEach((w) => w());

function send(order: FundOrder, account: FundOrderAccount, reffNo: string): Promise<FundOrderAnswer> {
  const { cif, invNo } = account;
  switch (order.kind) {
    case "subscribe":
      return buyMutualFund<FundOrderAnswer>(order.productCode, order.invAmount, cif, reffNo, invNo);
    case "redeem":
      return postRedeem<FundOrderAnswer>(order.productCode, order.unit, order.isFull ? "true" : "false", cif, reffNo, invNo);
    case "switch":
      return switchingMutualFund<FundOrderAnswer>(order.productCodeOut, order.productCodeIn, order.unit, cif, reffNo, invNo);
  }
}

async function sendOnce(order: FundOrder, account: FundOrderAccount): Promise<FundPlacement> {
  try {
    const answer = await send(order, account, generateClOrderRef());
    const docno = answer?.msg?.docno;
    const text = order.kind === "switch" ? FUND_SWITCH_PLACED : FUND_ORDER_PROCESSED;
    toast.success(docno ? `${text} (${docno})` : text);
    return "answered";
  } catch (e) {
    console.error(FAILURE_LOG[order.kind], e);
    toast.error(rejectionText(e) || "Something went wrong");
    return "failed";
  } finally {
    // The lists and the cash show what the broker holds, whatever this answer said.
    void reloadTodayOrders();
    tell("PostMFTransaction");
    tell("RefreshCashPos");
  }
}

const REFUSED = Symbol("another window is sending");

/** Sends the order once under the page-wide lock; what became of it. */
export async function sendFundOrder(order: FundOrder, account: FundOrderAccount): Promise<FundPlacement> {
  return (await sendFundOrders([order], account))[0];
}

/**
 * Sends the orders of one basket (a model portfolio's funds) at once, each once, under one take of
 * the page-wide lock; what became of each, in order.
 */
export async function sendFundOrders(orders: readonly FundOrder[], account: FundOrderAccount): Promise<FundPlacement[]> {
  const dropped = () => orders.map((): FundPlacement => "dropped");
  // Taken before anything is awaited: a held Enter's next press comes within the same moment.
  if (inFlight) return dropped();
  inFlight = true;
  changed();
  try {
    const sent = await withPageLock(FUND_ORDER_LOCK, () => Promise.all(orders.map((o) => sendOnce(o, account))), REFUSED);
    if (sent !== REFUSED) return sent;
    toast.error(FUND_ORDER_SENDING_ELSEWHERE);
    return dropped();
  } finally {
    inFlight = false;
    changed();
  }
}

const subscribe = (watcher: () => void) => {
  watchers.add(watcher);
  return () => void watchers.delete(watcher);
};

/** Whether a fund order is on its way, for a button to show it. */
export const useFundOrderSending = (): boolean => useSyncExternalStore(subscribe, () => inFlight);

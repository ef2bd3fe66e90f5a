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
export const FUND_ORDER_PROCESSED = "Your fund order is being processed";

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
    toast.success(docno ? `${FUND_ORDER_PROCESSED} (${docno})` : FUND_ORDER_PROCESSED);
    return "answered";
  } catch (e) {
    console.error(e);
    toast.error(rejectionText(e) || "Something went wrong");
    return "failed";
  } finally {
    // The lists and the cash show what the broker holds, whatever this answer said.
    tell("PostMFTransaction");
  }
}

const REFUSED = Symbol("another window is sending");

/** Sends the order once under the page-wide lock; what became of it. */
export async function sendFundOrder(order: FundOrder, account: FundOrderAccount): Promise<FundPlacement> {
  // Taken before anything is awaited: a held Enter's next press comes within the same moment.
  if (inFlight) return "dropped";
  inFlight = true;
  changed();
  try {
    const sent = await withPageLock(FUND_ORDER_LOCK, () => sendOnce(order, account), REFUSED);
    if (sent !== REFUSED) return sent;
    toast.error(FUND_ORDER_SENDING_ELSEWHERE);
    return "dropped";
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

// Whether each order widget asks before it sends: one switch per widget kind, all on at first,
// kept in local storage and read by each window at its start (a change is not sent to the others).
import { track } from "../../libraries/analytics/analytics";
import { emit } from "../../libraries/core";
import { pageStore } from "./store_kit";

export type ConfirmationKind = "fast" | "buy" | "sell" | "simple" | "amend" | "withdraw";

const FLAG: Readonly<Record<ConfirmationKind, keyof OrderConfirmationFlags>> = {
  fast: "showConfirmationFastOrder",
  buy: "showConfirmationBuyOrder",
  sell: "showConfirmationSellOrder",
  simple: "showConfirmationSimpleOrder",
  amend: "showConfirmationAmendOrder",
  withdraw: "showConfirmationWithdrawOrder",
};
const WIDGET: Readonly<Record<ConfirmationKind, string>> = {
  fast: "Fast_Order",
  buy: "Buy_Order",
  sell: "Sell_Order",
  simple: "Simple_Order",
  amend: "Amend_Order",
  withdraw: "Withdraw_Order",
};

export interface OrderConfirmationFlags {
  showConfirmationFastOrder: boolean;
  showConfirmationBuyOrder: boolean;
  showConfirmationSellOrder: boolean;
  showConfirmationSimpleOrder: boolean;
  showConfirmationAmendOrder: boolean;
  showConfirmationWithdrawOrder: boolean;
}

export interface OrderConfirmationState extends OrderConfirmationFlags {
  asks(kind: ConfirmationKind): boolean;
  setAsks(kind: ConfirmationKind, on: boolean): void;
}

export const useOrderConfirmationStore = pageStore<OrderConfirmationState>({ name: "order-confirmation", persist: true }, (set, get) => ({
  showConfirmationFastOrder: true,
  showConfirmationBuyOrder: true,
  showConfirmationSellOrder: true,
  showConfirmationSimpleOrder: true,
  showConfirmationAmendOrder: true,
  showConfirmationWithdrawOrder: true,
  asks: (kind) => get()[FLAG[kind]],
  setAsks: (kind, on) => {
    track("order_confirmation_toggled", { Action: on ? "ON" : "OFF", Widget: WIDGET[kind] });
    emit(`${kind}-order-confirmation-toggle`, { isChecked: on }).catch((e: unknown) => console.error("[emit] confirmation toggle", e));
    set({ [FLAG[kind]]: on } as Partial<OrderConfirmationFlags>);
  },
}));

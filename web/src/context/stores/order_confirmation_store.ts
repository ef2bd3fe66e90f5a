// Whether each order widget asks before it sends (true) or sends at once: one switch per widget
// kind, kept across restarts. Each window reads them at start.
import { pageStore } from "./store_kit";

export type ConfirmationKind = "fast" | "buy" | "sell" | "simple" | "amend" | "withdraw";

export interface OrderConfirmationState {
  showConfirmationFastOrder: boolean;
  showConfirmationBuyOrder: boolean;
  showConfirmationSellOrder: boolean;
  showConfirmationSimpleOrder: boolean;
  showConfirmationAmendOrder: boolean;
  showConfirmationWithdrawOrder: boolean;
  setShowConfirmation(kind: ConfirmationKind, show: boolean): void;
}

export const CONFIRMATION_FLAG = {
  fast: "showConfirmationFastOrder",
  buy: "showConfirmationBuyOrder",
  sell: "showConfirmationSellOrder",
  simple: "showConfirmationSimpleOrder",
  amend: "showConfirmationAmendOrder",
  withdraw: "showConfirmationWithdrawOrder",
} as const satisfies Record<ConfirmationKind, keyof OrderConfirmationState>;

export const useOrderConfirmationStore = pageStore<OrderConfirmationState>({ name: "order-confirmation", persist: true }, (set) => ({
  showConfirmationFastOrder: true,
  showConfirmationBuyOrder: true,
  showConfirmationSellOrder: true,
  showConfirmationSimpleOrder: true,
  showConfirmationAmendOrder: true,
  showConfirmationWithdrawOrder: true,
  setShowConfirmation: (kind, show) => set({ [CONFIRMATION_FLAG[kind]]: show } as Partial<OrderConfirmationState>),
}));

/** Read at the moment of sending, so a switch flipped while a form is open counts. */
export const asksConfirmation = (kind: ConfirmationKind) => useOrderConfirmationStore.getState()[CONFIRMATION_FLAG[kind]];

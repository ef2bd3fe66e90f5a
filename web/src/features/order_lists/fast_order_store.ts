// The price ladder's settings and its pending dialogs, kept in local storage as "fast-order": the
// click quantity, the order waiting for its confirmation, and the withdraw dialogs.
import { pageStore } from "../../context/stores/store_kit";

export interface FastOrderContent {
  buySell: "buy" | "sell";
  limit_selector: "cash_available" | "buying_power";
  ordQty: number;
  price: number;
  step: "confirmation" | "input";
  stockCode: string;
  timeInForce: "0";
  valuePrice: number;
}

export interface FastOrderState {
  orderQty: number;
  limit: "cash_available" | "buying_power";
  content: FastOrderContent | null;
  withdrawConfirmation: { price: number; show: boolean; stockCode: string; buySell?: string };
  showWithdrawAllConfirmation: { stockCode: string; show: boolean; buySell: string };
  setOrderQty(lots: number): void;
  setContent(content: FastOrderContent | null): void;
  setWithdrawConfirmation(value: FastOrderState["withdrawConfirmation"]): void;
  setShowWithdrawAllConfirmation(value: FastOrderState["showWithdrawAllConfirmation"]): void;
  resetConfirmations(): void;
}

const CLOSED = {
  withdrawConfirmation: { price: 0, show: false, stockCode: "" },
  showWithdrawAllConfirmation: { stockCode: "", show: false, buySell: "B" },
  content: null,
};

export const useFastOrderStore = pageStore<FastOrderState>({ name: "fast-order", persist: true }, (set) => ({
  orderQty: 0,
  limit: "cash_available",
  ...CLOSED,
  setOrderQty: (orderQty) => set({ orderQty }),
  setContent: (content) => set({ content }),
  setWithdrawConfirmation: (withdrawConfirmation) => set({ withdrawConfirmation }),
  setShowWithdrawAllConfirmation: (showWithdrawAllConfirmation) => set({ showWithdrawAllConfirmation }),
  resetConfirmations: () => set({ ...CLOSED }),
}));

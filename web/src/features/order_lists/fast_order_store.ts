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

export type Limit = "cash_available" | "buying_power";
export type QtyMethod = "qty" | "percentage" | "amount";
const PRESETS = 5;

/** Always five presets: a shorter stored list padded with 0, a longer one cut. */
export const fivePresets = (presets: readonly unknown[] | undefined) =>
  Array.from({ length: PRESETS }, (_, i) => Math.max(0, Math.floor(Number(presets?.[i]) || 0)));

export interface FastOrderState {
  orderQty: number;
  limit: Limit;
  orderQtyMethod: QtyMethod;
  orderQtyPreset: number[];
  orderPercentage: number;
  orderAmount: number;
  hoveredPrice: number;
  hoverPlacement: "left" | "right";
  content: FastOrderContent | null;
  withdrawConfirmation: { price: number; show: boolean; stockCode: string; buySell?: string };
  showWithdrawAllConfirmation: { stockCode: string; show: boolean; buySell: string };
  setOrderQty(lots: number): void;
  setLimit(limit: Limit): void;
  setOrderQtyMethod(method: QtyMethod): void;
  setPreset(slot: number, lots: number): void;
  setOrderPercentage(percent: number): void;
  setOrderAmount(amount: number): void;
  setHover(price: number, placement: "left" | "right"): void;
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
  orderQtyMethod: "qty",
  orderQtyPreset: fivePresets([]),
  orderPercentage: 0,
  orderAmount: 0,
  hoveredPrice: 0,
  hoverPlacement: "left",
  ...CLOSED,
  setOrderQty: (orderQty) => set({ orderQty }),
  setLimit: (limit) => set({ limit }),
  setOrderQtyMethod: (orderQtyMethod) => set({ orderQtyMethod }),
  setPreset: (slot, lots) =>
    set((s) => {
      const presets = fivePresets(s.orderQtyPreset);
      if (slot >= 0 && slot < presets.length) presets[slot] = Math.max(0, Math.floor(lots) || 0);
      return { orderQtyPreset: presets };
    }),
  setOrderPercentage: (orderPercentage) => set({ orderPercentage: Math.min(100, Math.max(0, orderPercentage || 0)) }),
  setOrderAmount: (orderAmount) => set({ orderAmount: Math.max(0, Math.floor(orderAmount) || 0) }),
  setHover: (hoveredPrice, hoverPlacement) => set({ hoveredPrice, hoverPlacement }),
  setContent: (content) => set({ content }),
  setWithdrawConfirmation: (withdrawConfirmation) => set({ withdrawConfirmation }),
  setShowWithdrawAllConfirmation: (showWithdrawAllConfirmation) => set({ showWithdrawAllConfirmation }),
  resetConfirmations: () => set({ ...CLOSED }),
}));

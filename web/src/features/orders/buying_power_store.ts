// The buying power of each stock for the account it was asked for (get_order_buying_power_by_stock_code),
// shared between windows and kept for the next start.
import { pageStore } from "../../context/stores/store_kit";
import { getOrderBuyingPowerByStockCode } from "../../libraries/commands.generated";

export interface BuyingPowerState {
  buyingPowerData: Record<string, number>;
  /** false when the call failed (the old value stays). */
  setBuyingPower(account: string, stockCode: string): Promise<boolean>;
}

export const useBuyingPowerStore = pageStore<BuyingPowerState>({ name: "buyingpower_store", persist: true, share: true }, (set, get) => ({
  buyingPowerData: {},
  async setBuyingPower(account, stockCode) {
    if (!stockCode) return true;
    try {
      const answer = await getOrderBuyingPowerByStockCode<{ tradinglimitmax?: unknown }>(account, stockCode);
      const max = Number(answer?.tradinglimitmax);
      set({ buyingPowerData: { ...get().buyingPowerData, [stockCode]: Number.isFinite(max) ? max : 0 } });
      return true;
    } catch (e) {
      console.error("Failed invoke get buying power by stock code", e);
      return false;
    }
  },
}));

import { invoke } from "../../../libraries/core";

export const getOrderBuyingPowerByStockCode = <T = unknown>(clientCode: string, stockCode: string) =>
  invoke<T>("get_order_buying_power_by_stock_code", { clientCode, stockCode });

// The account's buying power for one stock, which sizes and bounds the ladder's orders: `get_order_buying_power_by_stock_code`.
import { invoke } from "../../../libraries/core";

export const getStockBuyingPower = <T = unknown>(clientCode: string, stockCode: string) =>
  invoke<T>("get_order_buying_power_by_stock_code", { clientCode, stockCode });

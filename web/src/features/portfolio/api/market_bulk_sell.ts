// A market sell of several positions at once: `post_order_market_bulk_sell`.
import { invoke } from "../../../libraries/core";

export interface BulkSellItem {
  clOrderRef: string;
  stockCode: string;
  ordType: number;
  ordQty: number;
}

export const postOrderMarketBulkSell = <T = unknown>(clientCode: string, listSell: BulkSellItem[]) =>
  invoke<T>("post_order_market_bulk_sell", { clientCode, listSell });

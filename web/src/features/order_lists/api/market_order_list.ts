// The account's market orders: `get_market_order_list_stock`.
import { invoke } from "../../../libraries/core";

export const getMarketOrderList = <T = unknown>(clientCode: string) => invoke<T>("get_market_order_list_stock", { clientCode });

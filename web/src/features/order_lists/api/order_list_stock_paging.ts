// One page of the day's stock orders of an account: `get_order_list_stock_paging`.
import { invoke } from "../../../libraries/core";

export const getOrderListStockPaging = <T = unknown>(clientCode: string, page: number) => invoke<T>("get_order_list_stock_paging", { clientCode, page });

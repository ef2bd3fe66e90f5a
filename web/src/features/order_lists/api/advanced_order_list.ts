// The account's advanced (conditional) orders: `get_advanced_order_list_stock`.
import { invoke } from "../../../libraries/core";

export const getAdvancedOrderList = <T = unknown>(clientCode: string) => invoke<T>("get_advanced_order_list_stock", { clientCode });

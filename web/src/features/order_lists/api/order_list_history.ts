// The account's orders of earlier days: `get_order_list_history_stock`.
import { invoke } from "../../../libraries/core";

export const getOrderListHistory = <T = unknown>(clientCode: string) => invoke<T>("get_order_list_history_stock", { clientCode });

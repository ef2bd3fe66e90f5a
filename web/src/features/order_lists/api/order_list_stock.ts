// Every stock order of the day of an account: `get_order_list_stock`.
import { invoke } from "../../../libraries/core";

export const getOrderListStock = <T = unknown>(clientCode: string) => invoke<T>("get_order_list_stock", { clientCode });

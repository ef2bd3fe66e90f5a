// The account's open orders: `get_active_order_list`.
import { invoke } from "../../../libraries/core";

export const getActiveOrderList = <T = unknown>(clientCode: string) => invoke<T>("get_active_order_list", { clientCode });

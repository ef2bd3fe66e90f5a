// The account's split orders: `get_order_list_split_smart_stock`.
import { invoke } from "../../../libraries/core";

export const getSplitOrderList = <T = unknown>(clientCode: string) => invoke<T>("get_order_list_split_smart_stock", { clientCode });

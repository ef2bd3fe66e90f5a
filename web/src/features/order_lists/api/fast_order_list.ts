// The day's orders of one stock as the price ladder shows them: `get_fast_order_list`.
import { invoke } from "../../../libraries/core";

export const getFastOrderList = <T = unknown>(clientCode: string, stockCode: string) => invoke<T>("get_fast_order_list", { clientCode, stockCode });

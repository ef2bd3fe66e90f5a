// The withdrawal of several orders in one request: `post_withdraw_order_bulk`.
import { invoke } from "../../../libraries/core";

export const postWithdrawOrderBulk = <T = unknown>(requestBody: string) => invoke<T>("post_withdraw_order_bulk", { requestBody });

// The withdrawal of a split order: `post_withdraw_order_smart`.
import { invoke } from "../../../libraries/core";

export const postWithdrawOrderSmart = <T = unknown>(requestBody: string) => invoke<T>("post_withdraw_order_smart", { requestBody });

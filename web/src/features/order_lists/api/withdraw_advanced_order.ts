// The withdrawal of an advanced order: `post_withdraw_advanced_order`.
import { invoke } from "../../../libraries/core";

export const postWithdrawAdvancedOrder = <T = unknown>(requestBody: string) => invoke<T>("post_withdraw_advanced_order", { requestBody });

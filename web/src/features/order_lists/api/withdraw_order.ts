// The withdrawal of one order: `post_withdraw_order` (the request as JSON text).
import { invoke } from "../../../libraries/core";

export const postWithdrawOrder = <T = unknown>(requestBody: string) => invoke<T>("post_withdraw_order", { requestBody });

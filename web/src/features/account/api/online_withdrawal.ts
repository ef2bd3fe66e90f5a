// The withdrawal from the fund account to the customer's bank account: `post_online_withdrawal`,
// listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const postOnlineWithdrawal = <T = unknown>(requestBody: string) => invokePending<T>("post_online_withdrawal", { requestBody });

// The withdrawal from the fund account to the customer's bank account: `post_online_withdrawal`.
import { invoke } from "../../../libraries/core";

export const postOnlineWithdrawal = <T = unknown>(requestBody: string) => invoke<T>("post_online_withdrawal", { requestBody });

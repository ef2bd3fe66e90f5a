// The user's data as the broker keeps it: `get_account_info`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getAccountInfo = <T = unknown>() => invokePending<T>("get_account_info");

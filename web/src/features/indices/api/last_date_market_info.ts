// The last market day the index chart has: `get_last_date_market_info`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getLastDateMarketInfo = <T = unknown>() => invokePending<T>("get_last_date_market_info");

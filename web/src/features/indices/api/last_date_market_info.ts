// The last market day the index chart has: `get_last_date_market_info`.
import { invoke } from "../../../libraries/core";

export const getLastDateMarketInfo = <T = unknown>() => invoke<T>("get_last_date_market_info");

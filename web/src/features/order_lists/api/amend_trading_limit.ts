// The cash and trading limit an amendment may use: `post_amend_trading_limit`.
import { invoke } from "../../../libraries/core";

export const postAmendTradingLimit = <T = unknown>(requestBody: string) => invoke<T>("post_amend_trading_limit", { requestBody });

// The commodity quotes: `get_commodity_quote`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getCommodityQuote = <T = unknown>() => invokePending<T>("get_commodity_quote");

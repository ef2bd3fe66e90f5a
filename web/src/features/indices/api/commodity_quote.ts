// The commodity quotes: `get_commodity_quote`.
import { invoke } from "../../../libraries/core";

export const getCommodityQuote = <T = unknown>() => invoke<T>("get_commodity_quote");

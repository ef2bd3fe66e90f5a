// The currency quotes: `get_currency_quote`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getCurrencyQuote = <T = unknown>() => invokePending<T>("get_currency_quote");

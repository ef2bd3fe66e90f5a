// The currency quotes: `get_currency_quote`.
import { invoke } from "../../../libraries/core";

export const getCurrencyQuote = <T = unknown>() => invoke<T>("get_currency_quote");

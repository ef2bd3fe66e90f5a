// The world-index quotes: `get_index_global_quote`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getIndexGlobalQuote = <T = unknown>() => invokePending<T>("get_index_global_quote");

// The world-index quotes: `get_index_global_quote`.
import { invoke } from "../../../libraries/core";

export const getIndexGlobalQuote = <T = unknown>() => invoke<T>("get_index_global_quote");

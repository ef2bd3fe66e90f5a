// A domestic index's quote: `get_index_domestic_quote`.
import { invoke } from "../../../libraries/core";

export const getIndexDomesticQuote = <T = unknown>(code: string, userid: string) => invoke<T>("get_index_domestic_quote", { code, userid });

// A domestic index's quote: `get_index_domestic_quote`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getIndexDomesticQuote = <T = unknown>(code: string, userid: string) => invokePending<T>("get_index_domestic_quote", { code, userid });

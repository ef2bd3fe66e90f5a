// The account's positions priced at their latest prices: `get_formatted_all_acc_stock_pos`.
import { invoke } from "../../../libraries/core";

export const getFormattedAllAccStockPos = <T = unknown>(clientCode: string) => invoke<T>("get_formatted_all_acc_stock_pos", { clientCode });

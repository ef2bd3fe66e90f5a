import { invoke } from "../../../libraries/core";

export const getAccStockPos = <T = unknown>(clientCode: string, stockCode: string) => invoke<T>("get_acc_stock_pos", { clientCode, stockCode });

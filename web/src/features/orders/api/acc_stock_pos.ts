import { invokePending } from "../../../libraries/core";

export const getAccStockPos = <T = unknown>(clientCode: string, stockCode: string) => invokePending<T>("get_acc_stock_pos", { clientCode, stockCode });

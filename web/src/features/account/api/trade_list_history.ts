// One stock's trades of the account over a period: `get_trade_list_history`.
import { invoke } from "../../../libraries/core";

export const getTradeListHistory = <T = unknown>(clientCode: string, dateFrom: string, dateTo: string, stockCode: string) =>
  invoke<T>("get_trade_list_history", { clientCode, dateFrom, dateTo, page: 1, stockCode });

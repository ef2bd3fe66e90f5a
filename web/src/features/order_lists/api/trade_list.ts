// The account's trades of a date range, by page: `get_trade_list_stock`.
import { invoke } from "../../../libraries/core";

export const getTradeList = <T = unknown>(clientCode: string, dateFrom: string, dateTo: string, limit: number, page: number) =>
  invoke<T>("get_trade_list_stock", { clientCode, dateFrom, dateTo, limit, page });

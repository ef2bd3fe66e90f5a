// The account's history of value and its stock movements over a period: `get_historical_return`,
// `get_stock_movement`.
import { invoke } from "../../../libraries/core";

export interface PeriodQuery {
  userid: string;
  accno: string;
  startdate: string;
  enddate: string;
}

export const getHistoricalReturn = <T = unknown>(q: PeriodQuery) => invoke<T>("get_historical_return", { ...q, requestid: crypto.randomUUID(), ops: "0" });

export const getStockMovement = <T = unknown>(q: PeriodQuery) => invoke<T>("get_stock_movement", { ...q, requestid: crypto.randomUUID(), ops: "0" });

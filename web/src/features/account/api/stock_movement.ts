// The shares moved in and out of the account over a period: `get_stock_movement`.
import { invoke } from "../../../libraries/core";

export const getStockMovement = <T = unknown>(userid: string, accno: string, startdate: string, enddate: string) =>
  invoke<T>("get_stock_movement", { userid, requestid: crypto.randomUUID(), ops: "0", accno, startdate, enddate });

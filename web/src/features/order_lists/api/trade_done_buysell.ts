// The stock's traded shares by price and side, as "B:price#shares|…-S:…": `get_trade_done_buysell_single_stock`.
import { invoke } from "../../../libraries/core";

export const getTradeDoneBuySell = <T = unknown>(stockCode: string) => invoke<T>("get_trade_done_buysell_single_stock", { stockCode });

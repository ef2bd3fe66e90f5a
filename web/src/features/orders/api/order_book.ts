import { invoke } from "../../../libraries/core";

export const getOrderBook = <T = unknown>(stockCode: string) => invoke<T>("get_order_book", { stockCode, all: false });

// The stock's whole order book with its day figures and auto-rejection limits: `get_order_book`.
import { invoke } from "../../../libraries/core";

export const getOrderBook = <T = unknown>(stockCode: string) => invoke<T>("get_order_book", { stockCode, all: true });

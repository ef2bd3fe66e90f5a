// A limit order placed from the price ladder: `post_buy_sell_order` (the request as JSON text).
import { invoke } from "../../../libraries/core";

export const postBuySellOrder = <T = unknown>(requestBody: string) => invoke<T>("post_buy_sell_order", { requestBody });

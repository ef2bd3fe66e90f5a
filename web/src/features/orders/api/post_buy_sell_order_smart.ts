import { invoke } from "../../../libraries/core";

export const postBuySellOrderSmart = <T = unknown>(requestBody: string) => invoke<T>("post_buy_sell_order_smart", { requestBody });

import { invoke } from "../../../libraries/core";

export const postBuySellOrder = <T = unknown>(requestBody: string) => invoke<T>("post_buy_sell_order", { requestBody });

import { invoke } from "../../../libraries/core";

export const postBuySellOrderAdvanced = <T = unknown>(requestBody: string) => invoke<T>("post_buy_sell_order_advanced", { requestBody });

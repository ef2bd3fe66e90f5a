import { invoke } from "../../../libraries/core";

export interface MarketOrderArgs {
  clOrderRef: string;
  buySell: "B" | "S";
  stockCode: string;
  ordType: number;
  ordQty: number;
  clientCode: string;
}

export const postOrderMarket = <T = unknown>(args: MarketOrderArgs) => invoke<T>("post_order_market", { ...args });

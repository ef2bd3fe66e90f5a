import { invoke } from "../../../libraries/core";

export const getMarketinfoLatestprice = <T = unknown>(stockCode: string) => invoke<T>("get_marketinfo_latestprice", { stockCode });

// The latest prices of several stocks: `get_marketinfo_latestprice_list`.
import { invoke } from "../../../libraries/core";

export const getMarketinfoLatestpriceList = <T = unknown>(stockList: string[]) => invoke<T>("get_marketinfo_latestprice_list", { stockList });

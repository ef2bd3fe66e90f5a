import { invoke } from "../../../libraries/core";
import type { WatchlistAnswer } from "./watchlist_answer";

export const getStockListByWatchlistName = (watchlistName: string) =>
  invoke<WatchlistAnswer<string[] | null>>("get_stock_list_by_watchlist_name", { watchlistName });

import { invoke } from "../../../libraries/core";
import type { WatchlistAnswer } from "./watchlist_answer";

export const updateStockToWatchlist = (name: string, stockCodes: string[]) =>
  invoke<WatchlistAnswer<unknown>>("update_stock_to_watchlist", { name, stockCodes });

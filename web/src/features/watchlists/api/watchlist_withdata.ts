import { invoke } from "../../../libraries/core";
import type { WatchlistAnswer } from "./watchlist_answer";

/** One entry of a list with the server's last price snapshot (null when it has none). */
export interface WatchlistWithData {
  stockCode: string;
  lastPrice: { last: number; prev: number; change: number; changepct: number } | null;
}

export const getWatchlistWithdata = (watchlistName: string) =>
  invoke<WatchlistAnswer<WatchlistWithData[]>>("get_watchlist_withdata", { watchlistName });

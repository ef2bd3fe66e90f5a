import { invoke } from "../../../libraries/core";
import type { WatchlistAnswer } from "./watchlist_answer";

export const getWatchlistNames = () => invoke<WatchlistAnswer<string[] | null>>("get_watchlist_names");

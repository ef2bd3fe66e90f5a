import { invoke } from "../../../libraries/core";

export const createNewDefaultWatchlist = (watchlistName: string) => invoke<unknown>("create_new_default_watchlist", { watchlistName });

import { invoke } from "../../../libraries/core";

export const deleteWatchlist = (watchlistName: string) => invoke<unknown>("delete_watchlist", { watchlistName });

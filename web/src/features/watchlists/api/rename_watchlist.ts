import { invoke } from "../../../libraries/core";

export const renameWatchlist = (watchlistNameOld: string, watchlistNameNew: string) =>
  invoke<unknown>("rename_watchlist", { watchlistNameOld, watchlistNameNew });

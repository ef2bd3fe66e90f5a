// Watchlists: the user's named stock lists with live rows and mini charts, the watchlist button
// other widgets show on a stock, and the lists emptied at sign-out.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { onSignedOut } from "../../context/auth/auth_store";
import { installWatchlistNamesSource } from "../../context/stores/stock_alert_store";
import { watchlistEntriesChanged } from "../../libraries/market/watchlist_entries";
import { watchlistOpened } from "./open_analytics";
import WatchlistToggle from "./watchlist_toggle";
import { useWatchlistStore } from "./watchlist_store";

onSignedOut(() => useWatchlistStore.getState().reset());
installWatchlistNamesSource(() => ({ watchlistNames: useWatchlistStore.getState().watchlistNames, setWatchlistNames: useWatchlistStore.getState().takeNames }));
// A running trade that follows a list takes up each change of its entries, made here or in another window.
useWatchlistStore.subscribe((s, before) => {
  if (s.allWatchlistInst === before.allWatchlistInst) return;
  for (const [name, entries] of Object.entries(s.allWatchlistInst)) if (entries !== before.allWatchlistInst[name]) watchlistEntriesChanged(name, entries);
});

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** The watchlist button of a stock's row; the code without its board ("BBCA"). */
    "watchlist-toggle": { stockCode: string };
  }
}

/** The signed-in frame loads every list once when it opens, so the buttons and alerts know them before a table mounts. */
export function loadListsWithLayout(): () => void {
  if (!useWatchlistStore.getState().hasFetchedWatchlistData) void useWatchlistStore.getState().getAllWatchlistStock();
  return () => {};
}

export const watchlistsModule: FeatureModule = {
  name: "watchlists",
  kinds: [
    declareKind("stk-watchlist", "Watchlist", 405, 354, {
      menu: "menu-stk-quote",
      after: "stk-top-50-stocks",
      limit: 5,
      open: { opened: watchlistOpened },
      stripLabel: (r) => {
        const name = (r.item_data as { selectedWatchlistName?: unknown } | null | undefined)?.selectedWatchlistName;
        return typeof name === "string" && name ? `${r.label} - ${name}` : null;
      },
      load: () => import("./watchlist_widget"),
    }),
  ],
  provides: [provide("watchlist-toggle", WatchlistToggle)],
  reactions: { forAccount: loadListsWithLayout },
};

// A watchlist entry is a kind, a point and a code: "RG.BBCA" for a regular-board stock; fund entries
// ("MF....") share the list. The watchlists and the running trade read the same entries, and the
// running trade follows the changes of the list it shows.

export const STOCK_PREFIX = "RG";

/** The entry of a stock code ("bbca" -> "RG.BBCA"). */
export const stockEntry = (code: string) => `${STOCK_PREFIX}.${code.toUpperCase()}`;

/** The stock codes of a list's entries: its "RG" entries without the prefix, in the list's order. */
export const stockCodesOf = (entries: readonly unknown[]) =>
  entries
    .map(String)
    .filter((e) => e.startsWith(STOCK_PREFIX))
    .map((e) => e.replace(/^RG\./, ""));

type EntriesListener = (entries: readonly string[]) => void;
const followers = new Map<string, Set<EntriesListener>>();

/**
 * Calls `listener` with the entries of the list `name` each time the page's copy of them changes
 * (an add, a remove, emptying it, a reload), in whichever window the change was made; answers the
 * way to stop. A view that follows a list (the running trade) takes up its changes this way.
 */
export function followWatchlist(name: string, listener: EntriesListener): () => void {
  const set = followers.get(name) ?? new Set<EntriesListener>();
  followers.set(name, set);
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0) followers.delete(name);
  };
}

/** The page's copy of the list `name` now holds `entries`; the watchlist store tells it here. */
export function watchlistEntriesChanged(name: string, entries: readonly string[]): void {
  for (const listener of [...(followers.get(name) ?? [])]) listener(entries);
}

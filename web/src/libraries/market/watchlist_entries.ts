// A watchlist entry is a kind, a point and a code: "RG.BBCA" for a regular-board stock; fund entries
// ("MF....") share the list. The watchlists and the running trade read the same entries.

export const STOCK_PREFIX = "RG";

/** The entry of a stock code ("bbca" -> "RG.BBCA"). */
export const stockEntry = (code: string) => `${STOCK_PREFIX}.${code.toUpperCase()}`;

/** The stock codes of a list's entries: its "RG" entries without the prefix, in the list's order. */
export const stockCodesOf = (entries: readonly unknown[]) =>
  entries
    .map(String)
    .filter((e) => e.startsWith(STOCK_PREFIX))
    .map((e) => e.replace(/^RG\./, ""));

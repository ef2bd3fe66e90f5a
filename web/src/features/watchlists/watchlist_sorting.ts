// The row order of a watchlist table sorted on a live column: frozen between snapshots so rows do
// not jump with every price, and the compact view's joined change column.
import { sortRows } from "../../components/data/table_model";
import type { SortingState } from "../../context/stores/table_state_store";
import type { WatchlistRow } from "./watchlist_store";

export const SNAPSHOT_MS = 5000;
export const LIVE_COLUMNS = ["last", "change", "changePercent", "chgPct", "high", "low", "value", "volume", "freq"];

/** The codes in the order of the sort on the rows' current values; equal values keep their order. */
export function frozenOrder(rows: readonly WatchlistRow[], sorting: SortingState): string[] {
  const id = sorting[0]?.id;
  if (!id) return rows.map((r) => r.code);
  const column = { id, accessorKey: id === "chgPct" ? "changePercent" : id };
  return sortRows(rows, sorting.slice(0, 1), [column]).map((r) => r.code);
}

/** The rows in a frozen order of their codes; rows it does not name after them, in their own order. */
export function inFrozenOrder(rows: readonly WatchlistRow[], order: readonly string[]): WatchlistRow[] {
  const at = new Map(order.map((c, i) => [c, i]));
  return [...rows].sort((a, b) => (at.get(a.code) ?? order.length) - (at.get(b.code) ?? order.length));
}

/** In the compact view a sort on Chg or %Chg becomes Chg (%Chg); back in detail, %Chg again. */
export function toggleCompactSort(sorting: SortingState, compact: boolean): SortingState {
  const first = sorting[0];
  if (!first) return sorting;
  if (compact && (first.id === "change" || first.id === "changePercent")) return [{ ...first, id: "chgPct" }];
  if (!compact && first.id === "chgPct") return [{ ...first, id: "changePercent" }];
  return sorting;
}

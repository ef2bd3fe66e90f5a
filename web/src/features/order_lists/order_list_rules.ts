// The order list's rules that are not drawing: how many pages fill the view, the selection with
// Shift, the totals line, and the history's date range.
import type { DateRange } from "../../components/pickers/date_rules";
import { startOfDay } from "../../components/pickers/date_rules";
import { canWithdrawRow, type OrderRow } from "./order_rows";

export const PAGE_ROWS = 20;

/** The pages that fill a tab `height` pixels high (at least 440) with rows of `rowHeight`. */
export function basicPages(height: number, rowHeight: number, minimum = 440): number {
  const rows = Math.floor(Math.max(height, minimum) / rowHeight);
  return Math.max(1, Math.ceil(rows / PAGE_ROWS));
}

/**
 * The selection after a click on row `id`: on or off alone, or with Shift every withdrawable row
 * between the row clicked before and this one takes this row's new state.
 */
export function shiftSelection(
  selection: Readonly<Record<string, boolean>>,
  rows: readonly OrderRow[],
  previous: string | null,
  id: string,
  on: boolean,
  shift: boolean,
): Record<string, boolean> {
  const next = { ...selection };
  const set = (key: string) => {
    if (on) next[key] = true;
    else delete next[key];
  };
  const from = previous === null ? -1 : rows.findIndex((r) => r.ordId === previous);
  const to = rows.findIndex((r) => r.ordId === id);
  if (shift && from >= 0 && to >= 0) {
    const [a, b] = from < to ? [from, to] : [to, from];
    for (const r of rows.slice(a, b + 1)) if (canWithdrawRow(r)) set(r.ordId);
  } else if (to >= 0 && canWithdrawRow(rows[to])) {
    set(id);
  }
  return next;
}

/** "Total Order Open = n Order(s) | Total Lot = m", and the selected count when there is one. */
export function selectionText(open: readonly OrderRow[], selected: number): string {
  const lots = open.reduce((sum, r) => sum + r.ordQty, 0);
  const base = `Total Order Open = ${open.length} Order(s) | Total Lot = ${lots}`;
  return selected > 0 ? `${base} | Order Selected = ${selected} Order(s)` : base;
}

/** From two months and one day ago to yesterday. */
export function historyDefaultRange(today = new Date()): { from: Date; to: Date } {
  const day = startOfDay(today);
  const to = new Date(day.getFullYear(), day.getMonth(), day.getDate() - 1);
  const from = new Date(day.getFullYear(), day.getMonth() - 2, day.getDate() - 1);
  return { from, to };
}

/** Whether an epoch-milliseconds time falls on a day of the range. */
export function inRange(ms: number, range: DateRange): boolean {
  const end = range.to ?? range.from;
  const last = new Date(end.getFullYear(), end.getMonth(), end.getDate() + 1).getTime();
  return ms >= startOfDay(range.from).getTime() && ms < last;
}

// The row and column rules of the page's table: filtering, sorting, column order and pinning,
// empty filler rows, the drawn range of long lists, and the change stamps of flashing cells.
// Kept as plain functions rather than a headless table library: the sort (one stable pass per
// sort entry, the last entry deciding first), the filter and the drawn-range rules are the
// table's own and differ from such a library's defaults in every case.
import type { ReactNode } from "react";

import { getNestedValue } from "../../libraries/helpers";
import type { SortingState, VisibilityState } from "../../context/stores/table_state_store";

export interface CellContext<Row> {
  row: Row;
  rowIndex: number;
  value: unknown;
  columnId: string;
}

export interface ColumnDef<Row> {
  accessorKey?: string;
  id?: string;
  header?: ReactNode | ((column: { id: string }) => ReactNode);
  headerText?: string;
  cell?: (ctx: CellContext<Row>) => ReactNode;
  footer?: (rows: Row[]) => ReactNode;
  className?: string;
  size?: number;
  enableSorting?: boolean;
  enableColumnFilter?: boolean;
  filterSelect?: boolean;
  formatFilterDropdown?: (value: unknown) => string;
  useHighlight?: boolean;
}

export type ColumnFilters = Record<string, string>;

export const DEFAULT_COLUMN_SIZE = 150;

export const columnId = <Row,>(def: ColumnDef<Row>, index: number) => def.id ?? def.accessorKey ?? `column_${index}`;

export const columnSize = <Row,>(def: ColumnDef<Row>) => def.size ?? DEFAULT_COLUMN_SIZE;

export const cellValue = <Row,>(row: Row, def: ColumnDef<Row>) =>
  def.accessorKey ? getNestedValue(row, def.accessorKey) : undefined;

/** The saved order when it is not empty and holds every current column; else the columns' own order. */
export function resolveColumnOrder(columnIds: readonly string[], saved: readonly string[] | undefined): string[] {
  if (saved && saved.length > 0 && columnIds.every((id) => saved.includes(id))) return [...saved];
  return [...columnIds];
}

export interface PlacedColumn<Row> {
  id: string;
  def: ColumnDef<Row>;
  pinned: boolean;
  getSize(): number;
}

/** The drawn columns: in order, hidden ones left out, pinned-left ones first in the pin list's order. */
export function visibleColumns<Row>(
  defs: readonly ColumnDef<Row>[],
  order: readonly string[],
  visibility: VisibilityState,
  pinnedLeft: readonly string[] = [],
): PlacedColumn<Row>[] {
  const byId = new Map(defs.map((d, i) => [columnId(d, i), d]));
  const shown = order
    .filter((id) => byId.has(id) && visibility[id] !== false)
    .map((id) => {
      const def = byId.get(id)!;
      return { id, def, pinned: pinnedLeft.includes(id), getSize: () => columnSize(def) };
    });
  const pinned = pinnedLeft.map((id) => shown.find((c) => c.id === id)).filter((c): c is PlacedColumn<Row> => !!c);
  return [...pinned, ...shown.filter((c) => !c.pinned)];
}

const asText = (v: unknown) => (v === null || v === undefined ? "" : String(v)).toLowerCase();

/** Choice filters keep equal values, text filters values that contain the text; case is ignored. */
export function filterRows<Row>(rows: readonly Row[], filters: ColumnFilters, defs: readonly ColumnDef<Row>[]): Row[] {
  const active = Object.entries(filters).filter(([, v]) => v !== undefined && v !== null && String(v) !== "");
  if (active.length === 0) return [...rows];
  const byId = new Map(defs.map((d, i) => [columnId(d, i), d]));
  return rows.filter((row) =>
    active.every(([id, value]) => {
      const def = byId.get(id);
      if (!def) return true;
      const cell = asText(cellValue(row, def));
      const wanted = String(value).toLowerCase();
      return def.filterSelect ? cell === wanted : cell.includes(wanted);
    }),
  );
}

const asNumber = (v: unknown): number | null => {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
};

export function compareValues(a: unknown, b: unknown): number {
  const x = asNumber(a);
  const y = asNumber(b);
  if (x !== null && y !== null) return x - y;
  const p = a as string | number;
  const q = b as string | number;
  return p < q ? -1 : p > q ? 1 : 0;
}

/** One stable pass per sort entry, in order, so the last entry decides first. */
export function sortRows<Row>(rows: readonly Row[], sorting: SortingState, defs: readonly ColumnDef<Row>[]): Row[] {
  let out = [...rows];
  const byId = new Map(defs.map((d, i) => [columnId(d, i), d]));
  for (const { id, desc } of sorting) {
    const def = byId.get(id);
    if (!def) continue;
    out = out
      .map((row, i) => ({ row, i, v: cellValue(row, def) }))
      .sort((a, b) => (desc ? compareValues(b.v, a.v) : compareValues(a.v, b.v)) || a.i - b.i)
      .map((e) => e.row);
  }
  return out;
}

/**
 * The rows in the order of `held` (row keys), those it does not name after them in their own
 * order; a held key whose row is gone is skipped.
 */
export function inHeldOrder<Row>(rows: readonly Row[], held: readonly string[], keyOf: (row: Row, index: number) => string): Row[] {
  const byKey = new Map(rows.map((r, i) => [keyOf(r, i), r]));
  const out: Row[] = [];
  for (const key of held) {
    const row = byKey.get(key);
    if (row === undefined) continue;
    out.push(row);
    byKey.delete(key);
  }
  return [...out, ...byKey.values()];
}

/** A header click: a sorted column flips, any other becomes the only sort. Never back to unsorted. */
export function nextSorting(sorting: SortingState, id: string, sortDescFirst = false): SortingState {
  if (sorting.some((s) => s.id === id)) return sorting.map((s) => (s.id === id ? { id, desc: !s.desc } : s));
  return [{ id, desc: sortDescFirst }];
}

/** The number of striped filler rows under the data. */
export function emptyRowCount(options: {
  height: number;
  rowHeight: number;
  rows: number;
  isLoading?: boolean;
  hasFooter?: boolean;
  showEmptyRow?: boolean;
  footerHeight?: number;
}): number {
  const { height, rowHeight, rows, isLoading = false, hasFooter = false, showEmptyRow = false } = options;
  if (rowHeight <= 0 || height <= 0) return 0;
  if (rows > 0) {
    if (isLoading) return 0;
    return Math.max(0, Math.round(height / rowHeight - (rows + 1)) - (hasFooter ? 1 : 0));
  }
  if (!showEmptyRow) return 0;
  const footer = options.footerHeight ?? (hasFooter ? rowHeight : 0);
  return Math.max(0, Math.round((height - 20 - footer) / rowHeight) - 1);
}

export const VIRTUAL_OVERSCAN = 10;
export const VIRTUAL_INITIAL_ROWS = 50;

/** The rows to draw: the view plus ten above and below; at most 50 before the view is measured. */
export function virtualRange(scrollTop: number, viewHeight: number, rowHeight: number, count: number) {
  if (viewHeight <= 0) return { start: 0, end: Math.min(count, VIRTUAL_INITIAL_ROWS) };
  const start = Math.max(0, Math.floor(scrollTop / rowHeight) - VIRTUAL_OVERSCAN);
  const end = Math.min(count, Math.floor((scrollTop + viewHeight) / rowHeight) + VIRTUAL_OVERSCAN);
  return { start, end: Math.max(start, end) };
}

export interface RowRange {
  start: number;
  end: number;
}

/**
 * The rows to draw while scrolling: the range drawn before as long as the rows in view keep half
 * the overscan on each side (or reach the list's end); else the range in view with its whole
 * overscan again. A steady scroll then redraws the table once every few rows instead of on every
 * row: each redraw's layout of the table is what a frame pays.
 */
export function heldRange(drawn: RowRange | null, scrollTop: number, viewHeight: number, rowHeight: number, count: number): RowRange {
  const wanted = virtualRange(scrollTop, viewHeight, rowHeight, count);
  if (viewHeight <= 0) return wanted;
  const first = Math.floor(scrollTop / rowHeight);
  const last = Math.floor((scrollTop + viewHeight) / rowHeight);
  const margin = VIRTUAL_OVERSCAN / 2;
  const holds =
    drawn !== null &&
    drawn.end <= count &&
    drawn.start <= Math.max(0, first - margin) &&
    drawn.end >= Math.min(count, last + margin) &&
    // Never more than the view wants: a range drawn before the view's size was known is given up.
    drawn.end - drawn.start <= wanted.end - wanted.start;
  if (holds) return drawn;
  return wanted;
}

export const HIGHLIGHT_MS = 2000;

// Values compared as their JSON text; plain values of the same kind need no text.
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  const plain = (v: unknown) => typeof v === "number" || typeof v === "string" || typeof v === "boolean";
  if (plain(a) && typeof a === typeof b) return Number.isNaN(a) && Number.isNaN(b);
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Stamps (row position and field to time) for every field that differs from the previous data. */
export function stampChanges(
  previous: readonly unknown[],
  next: readonly unknown[],
  stamps: Map<string, number>,
  now: number,
): Map<string, number> {
  const out = new Map(stamps);
  const limit = Math.min(previous.length, next.length);
  for (let i = 0; i < limit; i++) {
    const a = previous[i] as Record<string, unknown> | null;
    const b = next[i] as Record<string, unknown> | null;
    if (!a || !b || typeof a !== "object" || typeof b !== "object") continue;
    for (const key of Object.keys(b)) {
      if (!sameValue(a[key], b[key])) out.set(`${i}:${key}`, now);
    }
  }
  for (const [key, at] of out) if (now - at >= HIGHLIGHT_MS) out.delete(key);
  return out;
}

/** The left offset of a pinned column: the widths of the drawn columns before it. */
export function stickyLeft<Row>(columns: readonly PlacedColumn<Row>[], index: number, expandable = false): number {
  let sum = expandable ? 30 : 0;
  for (let i = 0; i < index; i++) sum += columns[i].getSize();
  return sum;
}

/**
 * A pinned cell's `left`: the columns before it, with the padding of their cells (table.css) where
 * the sizes do not hold it (a table sized by its cells, not by its column group).
 */
export function pinnedLeft<Row>(columns: readonly PlacedColumn<Row>[], index: number, expandable = false, sizesHoldPadding = false): string {
  if (sizesHoldPadding) return `${stickyLeft(columns, index, expandable)}px`;
  const cells = index + (expandable ? 1 : 0);
  return `calc(${stickyLeft(columns, index, expandable)}px + ${cells * 2} * var(--kp-cell-padding))`;
}

/** The distinct values of a column for its choice filter, each with the text shown for it. */
export function filterChoices<Row>(rows: readonly Row[], def: ColumnDef<Row>): Array<{ value: string; label: string }> {
  const seen = new Map<string, { value: string; label: string }>();
  for (const r of rows) {
    const v = cellValue(r, def);
    if (v === undefined || v === null || v === "") continue;
    const value = String(v);
    if (seen.has(value.toLowerCase())) continue;
    const label = def.formatFilterDropdown ? def.formatFilterDropdown(v) : value;
    seen.set(value.toLowerCase(), { value, label: label ? label[0].toUpperCase() + label.slice(1) : label });
  }
  return [...seen.values()];
}

/** Moves a column onto another's place in the Table View panel; pinned columns neither move nor take drops. */
export function moveColumn(order: readonly string[], moved: string, target: string, pinned: readonly string[]): string[] {
  if (moved === target || pinned.includes(moved) || pinned.includes(target)) return [...order];
  const from = order.indexOf(moved);
  const to = order.indexOf(target);
  if (from < 0 || to < 0) return [...order];
  const next = [...order];
  next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// One row of the table: its cells, the expand mark, and the flashing of cells whose value changed.
import { memo, useLayoutEffect, useMemo, useRef, type CSSProperties, type ReactNode } from "react";

import { startFlash, stopFlash } from "./flash";
import { cellValue, columnSize, pinnedLeft, type PlacedColumn } from "./table_model";

export interface RowProps<Row> {
  row: Row;
  rowText: string;
  index: number;
  id: string;
  columns: PlacedColumn<Row>[];
  // The columns' sizes come from the table's column group (fixed layout), not from each cell, and
  // hold the cells' padding.
  sizedByColumns: boolean;
  height: number;
  className: string;
  style?: CSSProperties;
  stamps: string;
  // The table flashes its highlighted columns.
  highlight: boolean;
  cellClassName?: string;
  expandable: boolean;
  expanded: boolean;
  selected: boolean;
  onToggleExpand(id: string): void;
  /** The row of the other columns' table beside a pinned pane: its place as `data-row-part`. */
  rowPart?: boolean;
}

function RowView<Row>(p: RowProps<Row>) {
  const stamps = useMemo(() => (p.stamps ? (JSON.parse(p.stamps) as Record<string, number>) : {}), [p.stamps]);
  // The flashing cells keep their element while the table highlights, so that a new stamp only
  // restarts the running flash (flash.ts); one effect per row starts the flashes of its new stamps.
  const flashCells = useRef(new Map<string, HTMLSpanElement>());
  const started = useRef(new Map<string, number>());
  useLayoutEffect(() => {
    for (const [field, el] of flashCells.current) {
      const stamp = stamps[field];
      if (stamp === undefined || started.current.get(field) === stamp) continue;
      started.current.set(field, stamp);
      startFlash(el, stamp);
    }
  }, [stamps]);
  useLayoutEffect(() => {
    const cells = flashCells.current;
    return () => {
      for (const el of cells.values()) stopFlash(el);
    };
  }, []);
  return (
    <tr
      className={p.className}
      style={{ height: p.height, ...p.style }}
      data-row-index={p.rowPart ? undefined : p.index}
      data-row-part={p.rowPart ? p.index : undefined}
      aria-selected={p.selected || undefined}
      onClick={p.expandable ? () => p.onToggleExpand(p.id) : undefined}
    >
      {p.expandable && (
        <td style={{ width: 30, minWidth: 30 }} className="kp-pinned">
          <span aria-label={p.expanded ? "Collapse" : "Expand"}>{p.expanded ? "▾" : "▸"}</span>
        </td>
      )}
      {p.columns.map((c, ci) => {
        const value = cellValue(p.row, c.def);
        const content = c.def.cell ? c.def.cell({ row: p.row, rowIndex: p.index, value, columnId: c.id }) : (value as ReactNode);
        const field = c.def.accessorKey;
        const flashing = p.highlight && c.def.useHighlight && field;
        const size = columnSize(c.def);
        const left = c.pinned ? pinnedLeft(p.columns, ci, p.expandable, p.sizedByColumns) : undefined;
        return (
          <td
            key={c.id}
            className={[p.cellClassName, c.def.className, c.pinned ? "kp-pinned" : ""].filter(Boolean).join(" ")}
            style={p.sizedByColumns ? (left === undefined ? undefined : { left }) : { width: size, minWidth: size, maxWidth: size, left }}
          >
            {flashing ? (
              <span
                ref={(el) => {
                  if (el) flashCells.current.set(field, el);
                  else flashCells.current.delete(field);
                }}
                className="kp-flash"
                data-flash={stamps[field] !== undefined || undefined}
              >
                {content}
              </span>
            ) : (
              content
            )}
          </td>
        );
      })}
    </tr>
  );
}

// Rows are drawn again only when their content (as JSON text), place, look, stamps or columns change.
// The columns by identity, not by their ids and sizes: their cells are the caller's closures, and a
// row kept from an earlier render would click with the callbacks and show the state it had then.
export const MemoRow = memo(
  RowView,
  (a, b) =>
    a.rowText === b.rowText &&
    a.index === b.index &&
    a.id === b.id &&
    a.columns === b.columns &&
    a.expandable === b.expandable &&
    a.onToggleExpand === b.onToggleExpand &&
    a.height === b.height &&
    a.className === b.className &&
    a.stamps === b.stamps &&
    a.highlight === b.highlight &&
    a.sizedByColumns === b.sizedByColumns &&
    a.expanded === b.expanded &&
    a.selected === b.selected &&
    a.cellClassName === b.cellClassName &&
    a.rowPart === b.rowPart &&
    JSON.stringify(a.style) === JSON.stringify(b.style),
) as typeof RowView;

// A live list's table: the page's table look (head, column sizes, pinned columns when the columns
// are wider than the box, sideways drag, the empty text and the loading cover, sorting headers,
// column filters and the kept column choices), its body drawn by LiveRows from the rows its
// source hands on, so a tick renders no React component at all: the rows are filtered, sorted and
// drawn outside React, and only a cell part whose key changed is drawn by React again.
import { createPortal } from "react-dom";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type UIEvent } from "react";

import { LoadingSpinner } from "../common/loading";
import type { SortingState, VisibilityState } from "../../context/stores/table_state_store";
import { ColumnFilter } from "./column_filter";
import { afterPress, whenPopupsClosed } from "./held_order";
import { LiveRows, type DrawnPart, type LiveColumn, type LivePart, type PlacedLiveColumn } from "./live_rows";
import { useTableChoices } from "./table_choices";
import { filterRows, HIGHLIGHT_MS, inHeldOrder, nextSorting, sortRows, visibleColumns, type ColumnFilters } from "./table_model";
import { ChosenColumnsView } from "./table_view";
import "./table.css";

export type { LiveCell, LiveColumn, LivePart } from "./live_rows";

/** Hands every new list of rows to `draw` (the first at once); answers what stops it. */
export type RowSource<Row> = (draw: (rows: readonly Row[]) => void) => () => void;

export interface LiveTableProps<Row> {
  columns: LiveColumn<Row>[];
  rows: RowSource<Row>;
  rowClass?(row: Row): string;
  rowHeight: number;
  /** Kept at the left edge when the columns are wider than the box. */
  pinned?: string[];
  emptyText: string;
  isLoading?: boolean;
  onScroll?(e: UIEvent<HTMLDivElement>): void;
  /** Kept per table id: sorting, visibility, column order, filters. */
  tableId?: string;
  sorting?: SortingState;
  setSorting?(sorting: SortingState): void;
  sortDescFirst?: boolean;
  /** The source hands on its rows in their order; a header click only tells `setSorting`. */
  manualSorting?: boolean;
  columnVisibility?: VisibilityState;
  setColumnVisibility?(visibility: VisibilityState): void;
  /** Names a row: in the held order, for its flashing cells, in the rows in view. */
  rowKey?(row: Row): string;
  /** Striped filler rows under the rows, down to the box's bottom. */
  fillEmpty?: boolean;
  /** The rows in the box's view, told again when other rows come into it. */
  onRowsInView?(rows: Row[]): void;
  /** The Table View panel: the columns' order (by drag with `ordering`) and visibility. */
  isOpenTableView?: boolean;
  handleCloseTableView?(): void;
  ordering?: boolean;
  onColumnReordered?(columnId: string): void;
  onColumnVisibilityToggled?(columnId: string, visible: boolean): void;
  /**
   * While the pointer is on the rows, or a press or a popup it opened lasts, the rows keep the
   * order they had: a list ranked by changing values does not move a row out from under the
   * pointer, and a row's action is the row's that was pressed. Their values are still drawn.
   */
  holdOrderUnderPointer?: boolean;
  onColumnFiltered?(columnId: string, text: string): void;
  onColumnSorted?(columnId: string, desc: boolean): void;
}

/** The rows as drawn: filtered, sorted unless the source sorts them, in the held order while one is held. */
export function arrangeRows<Row>(
  rows: readonly Row[],
  columns: readonly LiveColumn<Row>[],
  choices: { filters: ColumnFilters; sorting: SortingState | null; held: readonly string[] | null; rowKey?(row: Row): string },
): readonly Row[] {
  const defs = columns.map((c) => ({ id: c.id, accessorKey: c.accessorKey }));
  const active = Object.values(choices.filters).some((v) => v !== "");
  let out: readonly Row[] = active ? filterRows(rows, choices.filters, defs) : rows;
  if (choices.sorting && choices.sorting.length > 0) out = sortRows(out, choices.sorting, defs);
  const keyOf = choices.rowKey;
  if (choices.held && keyOf) out = inHeldOrder(out, choices.held, (r) => keyOf(r));
  return out;
}

// A cell's React part, drawn again only for a new key or a new part.
const PartCell = memo(
  function PartCell<Row>({ part, row }: { part: LivePart<Row>; row: Row; partKey: string }) {
    return <>{part.render(row)}</>;
  },
  (a, b) => a.part === b.part && a.partKey === b.partKey,
) as <Row>(props: { part: LivePart<Row>; row: Row; partKey: string }) => ReactNode;

// The parts of the drawn cells, each drawn into its cell's element.
function PartCells<Row>({ bind }: { bind(show: (parts: DrawnPart<Row>[]) => void): void }) {
  const [parts, setParts] = useState<DrawnPart<Row>[]>([]);
  useLayoutEffect(() => bind(setParts), [bind]);
  return <>{parts.map((p) => createPortal(<PartCell part={p.part} row={p.row} partKey={p.key} />, p.el, String(p.id)))}</>;
}

/** The pinned columns' offsets, when the columns do not fit `width` (0: not measured yet). */
export function placeColumns<Row>(columns: LiveColumn<Row>[], pinned: readonly string[], width: number): PlacedLiveColumn<Row>[] {
  const total = columns.reduce((sum, c) => sum + c.size, 0);
  const pins = width === 0 || total > width;
  let left = 0;
  return columns.map((column) => {
    if (!pins || !pinned.includes(column.id)) return { column };
    const placed = { column, left };
    left += column.size;
    return placed;
  });
}

export function LiveTable<Row>(props: LiveTableProps<Row>) {
  const container = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const [width, setWidth] = useState(0);
  const [none, setNone] = useState(true);
  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    const measure = () => {
      setWidth(el.clientWidth);
      live.current?.setView(el.scrollTop, el.clientHeight);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const { columns, sortDescFirst = false, manualSorting = false } = props;
  const ids = useMemo(() => columns.map((c) => c.id), [columns]);
  const { sorting, setSorting, visibility, setVisibility, order, setOrder, filters, setFilter, filterReset } = useTableChoices({
    ids,
    tableId: props.tableId,
    sorting: props.sorting,
    setSorting: props.setSorting,
    visibility: props.columnVisibility,
    setVisibility: props.setColumnVisibility,
  });

  const pinnedText = (props.pinned ?? []).join("|");
  const listed = useMemo(() => {
    const pins = pinnedText ? pinnedText.split("|") : [];
    const byId = new Map(columns.map((c) => [c.id, c]));
    return visibleColumns(columns.map((c) => ({ id: c.id })), order, visibility, pins).map((c) => byId.get(c.id)!);
  }, [columns, order, visibility, pinnedText]);
  const placed = useMemo(() => placeColumns(listed, pinnedText ? pinnedText.split("|") : [], width), [listed, pinnedText, width]);

  // What the body shows beside the rows, read when they come.
  const latest = useRef({ emptyText: props.emptyText, isLoading: !!props.isLoading, width });
  const live = useRef<LiveRows<Row> | null>(null);
  const sourceRows = useRef<readonly Row[]>([]);
  const shownRows = useRef<readonly Row[]>([]);
  const empty = () => (latest.current.isLoading ? null : { text: latest.current.emptyText, width: latest.current.width });

  // How the source's rows are drawn: read on every list, set by the choices.
  const held = useRef<string[] | null>(null);
  const arrangement = useRef({ columns, filters, sorting: manualSorting ? null : sorting, rowKey: props.rowKey });
  const redraw = () => {
    const { columns: cols, filters: f, sorting: so, rowKey } = arrangement.current;
    shownRows.current = arrangeRows(sourceRows.current, cols, { filters: f, sorting: so, held: held.current, rowKey });
    setNone(shownRows.current.length === 0);
    live.current?.show(shownRows.current, empty());
  };
  useLayoutEffect(() => {
    arrangement.current = { columns, filters, sorting: manualSorting ? null : sorting, rowKey: props.rowKey };
    redraw();
    live.current?.flush();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [columns, filters, manualSorting, JSON.stringify(sorting), props.rowKey]);

  // When each row's value in a flashing column last changed, by row key and column.
  const stamps = useRef(new Map<string, number>());
  const stampChanges = (before: readonly Row[], next: readonly Row[]) => {
    const keyOf = arrangement.current.rowKey;
    const flashing = arrangement.current.columns.filter((c) => c.flash && c.accessorKey);
    if (!keyOf || flashing.length === 0) return;
    const now = Date.now();
    for (const [key, at] of stamps.current) if (now - at >= HIGHLIGHT_MS) stamps.current.delete(key);
    const was = new Map(before.map((r) => [keyOf(r), r as Record<string, unknown>]));
    for (const row of next) {
      const old = was.get(keyOf(row));
      if (!old) continue;
      for (const c of flashing) {
        const field = c.accessorKey!;
        if (old[field] !== (row as Record<string, unknown>)[field]) stamps.current.set(`${keyOf(row)}\u0000${c.id}`, now);
      }
    }
  };
  const flashStamp = (row: Row, columnId: string) => {
    const keyOf = arrangement.current.rowKey;
    return keyOf ? stamps.current.get(`${keyOf(row)}\u0000${columnId}`) : undefined;
  };
  const rowsInView = useRef(props.onRowsInView);
  rowsInView.current = props.onRowsInView;

  const showParts = useRef<((parts: DrawnPart<Row>[]) => void) | null>(null);
  const bindParts = useMemo(() => (show: (parts: DrawnPart<Row>[]) => void) => void (showParts.current = show), []);

  const { rowClass, rowHeight, rows, fillEmpty = false } = props;
  const tellsRowsInView = !!props.onRowsInView;
  useLayoutEffect(() => {
    const tbody = body.current;
    if (!tbody) return;
    const drawer = new LiveRows<Row>(tbody, {
      rowHeight,
      rowClass,
      fillEmpty,
      onParts: (parts) => showParts.current?.(parts),
      flashStamp,
      rowKey: (row) => arrangement.current.rowKey?.(row) ?? "",
      onRowsInView: tellsRowsInView ? (inView) => rowsInView.current?.(inView) : undefined,
    });
    live.current = drawer;
    if (container.current) drawer.setView(container.current.scrollTop, container.current.clientHeight);
    return () => {
      drawer.dispose();
      live.current = null;
      showParts.current?.([]);
      tbody.replaceChildren();
    };
    // The row's look is the caller's closure; a new drawer only for a new height or filling.
  }, [rowHeight, fillEmpty, tellsRowsInView]); // eslint-disable-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    live.current?.setColumns(placed);
  }, [placed]);
  useEffect(() => {
    latest.current = { emptyText: props.emptyText, isLoading: !!props.isLoading, width };
    live.current?.show(shownRows.current, empty());
  });
  useEffect(
    () =>
      rows((next) => {
        stampChanges(sourceRows.current, next);
        sourceRows.current = next;
        redraw();
      }),
    // The source is the caller's: a new one starts the rows again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rows],
  );

  // The order held while the pointer is on the rows, or a press or a popup lasts.
  const hold = useRef({ over: false, pressed: false, stop: null as (() => void) | null });
  useEffect(() => () => hold.current.stop?.(), []);
  const takeHold = () => {
    const keyOf = arrangement.current.rowKey;
    if (!props.holdOrderUnderPointer || !keyOf || held.current) return;
    held.current = shownRows.current.map((r) => keyOf(r));
  };
  const letGo = () => {
    const h = hold.current;
    if (h.over || h.pressed || !held.current) return;
    h.stop?.();
    h.stop = whenPopupsClosed(container.current, () => {
      h.stop = null;
      if (h.over || h.pressed) return;
      held.current = null;
      redraw();
    });
  };

  // The DOM's own enter and leave: React's would count a cell's part, drawn through a portal, as
  // outside the rows.
  const holdUnderPointer = !!props.holdOrderUnderPointer;
  useEffect(() => {
    const tbody = body.current;
    if (!tbody || !holdUnderPointer) return;
    const enter = () => {
      hold.current.over = true;
      takeHold();
    };
    const leave = () => {
      hold.current.over = false;
      letGo();
    };
    tbody.addEventListener("pointerenter", enter);
    tbody.addEventListener("pointerleave", leave);
    return () => {
      tbody.removeEventListener("pointerenter", enter);
      tbody.removeEventListener("pointerleave", leave);
    };
    // takeHold and letGo read refs only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [holdUnderPointer]);

  const onHeaderClick = (column: LiveColumn<Row>) => {
    if (!column.enableSorting) return;
    const next = nextSorting(sorting, column.id, sortDescFirst);
    setSorting(next);
    props.onColumnSorted?.(column.id, next.find((s) => s.id === column.id)!.desc);
  };

  // Sideways drag of the whole table.
  const drag = useRef<{ x: number; left: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const endDrag = () => {
    drag.current = null;
    if (dragging) setDragging(false);
  };

  return (
    <div
      ref={container}
      className={["kp-table-container", dragging ? "dragging" : ""].filter(Boolean).join(" ")}
      data-table-id={props.tableId}
      onScroll={(e) => {
        live.current?.setView(e.currentTarget.scrollTop, e.currentTarget.clientHeight);
        props.onScroll?.(e);
      }}
      onPointerDownCapture={(e) => {
        if (!props.holdOrderUnderPointer || !body.current?.contains(e.target as Node)) return;
        takeHold();
        const h = hold.current;
        h.stop?.();
        h.pressed = true;
        h.stop = afterPress(
          () => container.current,
          () => {
            h.stop = null;
            h.pressed = false;
            letGo();
          },
        );
      }}
      onMouseDown={(e) => {
        if ((e.target as HTMLElement).closest?.("[draggable='true'],input,button,select,textarea") || !container.current) return;
        drag.current = { x: e.clientX, left: container.current.scrollLeft };
      }}
      onMouseMove={(e) => {
        const el = container.current;
        if (!drag.current || !el) return;
        const max = Math.max(0, el.scrollWidth - el.clientWidth);
        el.scrollLeft = Math.min(max, Math.max(0, drag.current.left - (e.clientX - drag.current.x)));
        if (!dragging) setDragging(true);
      }}
      onMouseUp={endDrag}
      onMouseLeave={endDrag}
    >
      {props.isOpenTableView && (
        <ChosenColumnsView
          columns={columns.map((c) => ({ id: c.id, name: c.header }))}
          pinned={pinnedText ? pinnedText.split("|") : []}
          order={order}
          setOrder={setOrder}
          visibility={visibility}
          setVisibility={setVisibility}
          ordering={props.ordering}
          onClose={() => props.handleCloseTableView?.()}
          onColumnReordered={props.onColumnReordered}
          onColumnVisibilityToggled={props.onColumnVisibilityToggled}
        />
      )}
      <table className="kp-table kp-fixed">
        <colgroup>
          {placed.map(({ column }) => (
            <col key={column.id} style={{ "--kp-column": `${column.size}px` } as CSSProperties} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {placed.map(({ column, left }) => {
              const sorted = sorting.find((s) => s.id === column.id);
              return (
                <th
                  key={column.id}
                  data-column={column.id}
                  className={sorted ? "kp-sorted" : undefined}
                  aria-sort={sorted ? (sorted.desc ? "descending" : "ascending") : undefined}
                  style={{ width: column.size, minWidth: column.size, left, zIndex: left === undefined ? undefined : 4, cursor: column.enableSorting ? "pointer" : undefined }}
                  onClick={() => onHeaderClick(column)}
                >
                  {column.header}
                  {sorted && <span aria-hidden>{sorted.desc ? " ▾" : " ▴"}</span>}
                  {column.enableColumnFilter && (
                    <ColumnFilter
                      def={{ id: column.id, accessorKey: column.accessorKey }}
                      id={column.id}
                      rows={shownRows.current as Row[]}
                      value={filters[column.id] ?? ""}
                      width={column.size}
                      resetKey={filterReset}
                      onChange={(value) => setFilter(column.id, value)}
                      onSettled={(text) => props.onColumnFiltered?.(column.id, text)}
                    />
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody ref={body} />
      </table>
      <PartCells bind={bindParts} />
      {props.isLoading && none && (
        <div className="kp-table-cover" data-testid="table-loading">
          <LoadingSpinner />
        </div>
      )}
    </div>
  );
}

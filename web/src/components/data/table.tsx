// The page's one table: sorting, filters, pinned columns, the Table View panel, saved choices per
// table id, drawn range for long lists, filler rows, expandable rows and flashing cells.
import {
  Fragment,
  useCallback,
  useEffect,
  useEffectEvent,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type UIEvent,
} from "react";

import { LoadingSpinner } from "../common/loading";
import type { SortingState, VisibilityState } from "../../context/stores/table_state_store";
import {
  columnId,
  columnSize,
  DEFAULT_COLUMN_SIZE,
  emptyRowCount,
  filterRows,
  HIGHLIGHT_MS,
  nextSorting,
  sortRows,
  stampChanges,
  pinnedLeft,
  heldRange,
  inHeldOrder,
  type RowRange,
  visibleColumns,
  type ColumnDef,
  type PlacedColumn,
} from "./table_model";
import { ColumnFilter } from "./column_filter";
import { afterPress } from "./held_order";
import { useTableChoices } from "./table_choices";
import { MemoRow } from "./table_row";
import { ChosenColumnsView } from "./table_view";
import "./table.css";

export type { ColumnDef } from "./table_model";

export interface TableProps<Row> {
  columns: ColumnDef<Row>[];
  data: Row[];
  sorting?: SortingState;
  setSorting?: (sorting: SortingState) => void;
  sortDescFirst?: boolean;
  manualSorting?: boolean;
  columnVisibility?: VisibilityState;
  setColumnVisibility?: (visibility: VisibilityState) => void;
  columnPinning?: { left?: string[] };
  tableId?: string;
  rowHeight?: number;
  zebraLayout?: boolean;
  hasBorder?: boolean;
  hideHeader?: boolean;
  headerAddOn?: ReactNode;
  useFooter?: boolean;
  customFooter?: ReactNode;
  emptyText?: ReactNode;
  emptyHeight?: number;
  isLoading?: boolean;
  fillEmpty?: boolean;
  showEmptyRow?: boolean;
  getRowCounts?: (emptyRows: number) => void;
  enableVirtualScroll?: boolean;
  onVisibleRowsChange?: (rows: Row[]) => void;
  onVisibleRowInitial?: (rows: Row[]) => void;
  trackOuterScroll?: boolean;
  trackDragReleased?: boolean;
  rowId?: string;
  rowSelection?: Record<string, boolean>;
  onRowSelectionChange?: (selection: Record<string, boolean>) => void;
  useSelectedRowBackgroundColor?: boolean;
  expandable?: boolean;
  renderExpandedTable?: (rowId: string) => ReactNode;
  stickyTopCount?: number;
  isLiveTrade?: boolean;
  useHighlight?: boolean;
  isOpenTableView?: boolean;
  handleCloseTableView?: () => void;
  ordering?: boolean;
  /**
   * While a pointer is pressed on the table its rows keep the order they had at the press, so that
   * a live list ranked by changing values does not move a row out from under the press before
   * its release: the row's action (a click) is the row's that was pressed.
   */
  holdOrderWhilePressed?: boolean;
  /**
   * A long list's pinned columns drawn as a table of their own that sticks to the left edge as a
   * whole, beside the other columns' table, instead of one sticking cell per pinned column and
   * row: every sticking cell is a compositor layer of its own, which a scroll of hundreds of them
   * pays for on every frame. The two tables' rows keep one height; the pinned one's rows carry
   * `data-row-index`, the other's `data-row-part`.
   */
  pinnedPane?: boolean;
  fixedHeaders?: string[];
  isClearFilter?: boolean;
  handleClearedFilter?: () => void;
  onColumnFiltered?: (columnId: string, text: string) => void;
  onColumnReordered?: (columnId: string) => void;
  onColumnSorted?: (columnId: string, desc: boolean) => void;
  onColumnVisibilityToggled?: (columnId: string, visible: boolean) => void;
  /** Whether the program runs on Windows (the footer's sticky offset); read once by the caller. */
  isWindows?: boolean;
  zoom?: number;
  className?: string;
  tableClassName?: string;
  cellClassName?: string;
  headerClassName?: string;
  containerStyle?: CSSProperties;
  onScroll?: (e: UIEvent<HTMLDivElement>) => void;
}

const HEADER_HEIGHT = 20;

const rowKey = <Row,>(row: Row, index: number, rowId?: string) => {
  const v = rowId ? (row as Record<string, unknown>)?.[rowId] : undefined;
  return v === undefined || v === null ? `row_${index}` : String(v);
};

const headerName = <Row,>(def: ColumnDef<Row>, id: string) =>
  def.headerText ?? (typeof def.header === "string" ? def.header : id);

// ---------------------------------------------------------------- the table

export function Table<Row>(props: TableProps<Row>) {
  const {
    columns,
    data,
    rowHeight = 20,
    tableId,
    manualSorting = false,
    sortDescFirst = false,
    emptyText = "No Data",
    stickyTopCount = 0,
    expandable = false,
  } = props;

  const ids = useMemo(() => columns.map((d, i) => columnId(d, i)), [columns]);
  const { sorting, setSorting, visibility, setVisibility, order, setOrder, filters, setFilter, filterReset } = useTableChoices({
    ids,
    tableId,
    sorting: props.sorting,
    setSorting: props.setSorting,
    visibility: props.columnVisibility,
    setVisibility: props.setColumnVisibility,
    isClearFilter: props.isClearFilter,
    handleClearedFilter: props.handleClearedFilter,
  });

  // The pinned ids by value: callers pass a new list on every render.
  const pinnedText = JSON.stringify(props.columnPinning?.left ?? []);
  const pinnedIds = useMemo(() => JSON.parse(pinnedText) as string[], [pinnedText]);
  const listed = useMemo(() => visibleColumns(columns, order, visibility, pinnedIds), [columns, order, visibility, pinnedIds]);

  const filtered = useMemo(() => filterRows(data, filters, columns), [data, filters, columns]);
  const ranked = useMemo(() => (manualSorting ? filtered : sortRows(filtered, sorting, columns)), [filtered, sorting, columns, manualSorting]);
  // The order at a press, kept until just after its release (when its click has been dispatched).
  const [heldOrder, setHeldOrder] = useState<string[] | null>(null);
  const rowIdKey = props.rowId;
  const rows = useMemo(() => (heldOrder ? inHeldOrder(ranked, heldOrder, (r, i) => rowKey(r, i, rowIdKey)) : ranked), [ranked, heldOrder, rowIdKey]);
  const rankedRef = useRef(ranked);
  rankedRef.current = ranked;
  const pressWatch = useRef<(() => void) | null>(null);
  useEffect(() => () => pressWatch.current?.(), []);
  const holdOrder = () => {
    if (!props.holdOrderWhilePressed) return;
    pressWatch.current?.();
    setHeldOrder(rankedRef.current.map((r, i) => rowKey(r, i, rowIdKey)));
    pressWatch.current = afterPress(() => container.current, () => setHeldOrder(null));
  };

  // Change stamps for flashing cells, by row position and field.
  const previousData = useRef<Row[]>(data);
  const stamps = useRef(new Map<string, number>());
  const stampedFor = useRef<Row[] | null>(null);
  if (props.useHighlight && stampedFor.current !== data) {
    stamps.current = stampChanges(previousData.current, data, stamps.current, Date.now());
    previousData.current = data;
    stampedFor.current = data;
  }
  const stampsOf = (index: number) => {
    if (!props.useHighlight) return "";
    const now = Date.now();
    const out: Record<string, number> = {};
    for (const [key, at] of stamps.current) {
      const cut = key.indexOf(":");
      if (Number(key.slice(0, cut)) === index && now - at < HIGHLIGHT_MS) out[key.slice(cut + 1)] = at;
    }
    return Object.keys(out).length > 0 ? JSON.stringify(out) : "";
  };

  // The container's size and scroll.
  const container = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ height: 0, width: 0, scrollTop: 0 });
  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    const measure = () => setView((v) => (v.height === el.clientHeight && v.width === el.clientWidth ? v : { ...v, height: el.clientHeight, width: el.clientWidth }));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // A long list that fits its box has nothing to scroll sideways: its columns are not pinned then,
  // since every pinned cell of a scrolling box is a compositor layer of its own.
  const fixed = !!props.enableVirtualScroll;
  const columnsWidth = fixed ? listed.reduce((sum, c) => sum + columnSize(c.def), expandable ? 30 : 0) : 0;
  const pinning = !fixed || view.width === 0 || columnsWidth > view.width;
  const shown = useMemo(() => (pinning ? listed : listed.map((c) => (c.pinned ? { ...c, pinned: false } : c))), [listed, pinning]);
  const paneWanted = !!props.pinnedPane && fixed && !expandable && !props.useFooter && stickyTopCount === 0;
  const panes = useMemo(() => {
    if (!paneWanted || !shown.some((c) => c.pinned)) return null;
    return { lead: shown.filter((c) => c.pinned).map((c) => ({ ...c, pinned: false })), rest: shown.filter((c) => !c.pinned) };
  }, [shown, paneWanted]);

  // The range drawn last, kept while it still covers the view (see heldRange).
  const drawnRange = useRef<RowRange | null>(null);
  // The box's latest scroll: a scroll that kept the range set no state.
  const scrolledTo = useRef(0);
  const range = props.enableVirtualScroll
    ? heldRange(drawnRange.current, props.onVisibleRowsChange || props.onVisibleRowInitial ? view.scrollTop : scrolledTo.current, view.height, rowHeight, rows.length)
    : { start: 0, end: rows.length };
  drawnRange.current = props.enableVirtualScroll ? range : null;

  // The rows actually in view, for callers that load per visible row.
  const visibleKey = useRef("");
  const initialSent = useRef(false);
  const report = (inView: Row[], first: number) => {
    const key = inView.map((r, i) => rowKey(r, first + i, props.rowId)).join("|");
    if (key === visibleKey.current) return;
    visibleKey.current = key;
    props.onVisibleRowsChange?.(inView);
    if (!initialSent.current && inView.length > 0) {
      initialSent.current = true;
      props.onVisibleRowInitial?.(inView);
    }
  };
  const reportRef = useRef(report);
  reportRef.current = report;
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  // Inside scrolling canvases the view is also cut by every scrolling ancestor and the window:
  // the drawn rows' boxes decide then.
  const measureOuter = useCallback(() => {
    const el = container.current;
    if (!el) return;
    let top = el.getBoundingClientRect().top + (props.hideHeader ? 0 : HEADER_HEIGHT);
    let bottom = el.getBoundingClientRect().bottom;
    for (let a = el.parentElement; a; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (!/(auto|scroll|hidden)/.test(style.overflowY)) continue;
      const r = a.getBoundingClientRect();
      top = Math.max(top, r.top);
      bottom = Math.min(bottom, r.bottom);
    }
    top = Math.max(top, 0);
    bottom = Math.min(bottom, window.innerHeight);
    const inView: Row[] = [];
    let first = -1;
    for (const tr of el.querySelectorAll<HTMLElement>("tr[data-row-index]")) {
      const r = tr.getBoundingClientRect();
      if (r.bottom <= top || r.top >= bottom) continue;
      const index = Number(tr.dataset.rowIndex);
      if (first < 0) first = index;
      const row = rowsRef.current[index];
      if (row !== undefined) inView.push(row);
    }
    reportRef.current(inView, Math.max(0, first));
  }, [props.hideHeader]);

  useEffect(() => {
    if (!props.onVisibleRowsChange && !props.onVisibleRowInitial) return;
    if (props.trackOuterScroll) {
      measureOuter();
      return;
    }
    const top = view.scrollTop;
    const bottom = top + Math.max(0, view.height - (props.hideHeader ? 0 : HEADER_HEIGHT));
    const first = Math.max(range.start, Math.floor(top / rowHeight));
    const last = Math.min(range.end, Math.ceil(bottom / rowHeight));
    report(rows.slice(first, Math.max(first, last)), first);
  });

  useEffect(() => {
    if (!props.trackOuterScroll) return;
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measureOuter();
      });
    };
    const scrollers: Element[] = [];
    for (let a = container.current?.parentElement; a; a = a.parentElement) scrollers.push(a);
    for (const a of scrollers) a.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    // A widget drag moves the table without any scroll: look again when the pointer is released.
    const onRelease = () => props.trackDragReleased && schedule();
    window.addEventListener("pointerup", onRelease);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      for (const a of scrollers) a.removeEventListener("scroll", schedule);
      window.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
      window.removeEventListener("pointerup", onRelease);
    };
  }, [props.trackOuterScroll, props.trackDragReleased, measureOuter]);

  const hasFooter = !!props.useFooter;
  const fillerRows = props.fillEmpty
    ? emptyRowCount({ height: view.height, rowHeight, rows: rows.length, isLoading: props.isLoading, hasFooter, showEmptyRow: props.showEmptyRow })
    : 0;
  const tellRowCounts = useEffectEvent((count: number) => {
    if (props.fillEmpty) props.getRowCounts?.(count);
  });
  useEffect(() => tellRowCounts(fillerRows), [fillerRows]);

  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const toggleExpand = useCallback((id: string) => setExpanded((e) => ({ ...e, [id]: !e[id] })), []);

  // Sideways drag of the whole table.
  const drag = useRef<{ x: number; left: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const onMouseDown = (e: React.MouseEvent) => {
    const target = e.target as HTMLElement;
    if (target.closest?.("[draggable='true'],input,button,select,textarea")) return;
    if (!container.current) return;
    drag.current = { x: e.clientX, left: container.current.scrollLeft };
  };
  const onMouseMove = (e: React.MouseEvent) => {
    const el = container.current;
    if (!drag.current || !el) return;
    const max = Math.max(0, el.scrollWidth - el.clientWidth);
    el.scrollLeft = Math.min(max, Math.max(0, drag.current.left - (e.clientX - drag.current.x)));
    if (!dragging) setDragging(true);
  };
  const endDrag = () => {
    drag.current = null;
    if (dragging) setDragging(false);
  };

  const onHeaderClick = (c: PlacedColumn<Row>) => {
    if (!c.def.enableSorting) return;
    const next = nextSorting(sorting, c.id, sortDescFirst);
    setSorting(next);
    props.onColumnSorted?.(c.id, next.find((s) => s.id === c.id)!.desc);
  };

  const rowClass = (row: Row, index: number, selected: boolean) =>
    [
      "kp-row",
      props.zebraLayout && index % 2 === 0 ? "kp-zebra-even" : "",
      props.isLiveTrade && (row as Record<string, unknown>)?.index === 0 ? "kp-live-first" : "",
      selected && props.useSelectedRowBackgroundColor ? "kp-selected" : "",
    ]
      .filter(Boolean)
      .join(" ");

  const drawn = rows.slice(range.start, range.end);
  // Each drawn row's text, which its rows' memo compares (once for both panes).
  const drawnTexts = drawn.map((row) => JSON.stringify(row) ?? "");
  const footerOffset = props.isWindows ? "0" : `calc(${-10000 / (props.zoom ?? 100)}% + 100%)`;

  // One table of the given columns over the drawn rows: the whole table, or with pinned panes the
  // pinned columns' ("lead") or the others' ("rest").
  const tableOf = (cols: PlacedColumn<Row>[], part: "whole" | "lead" | "rest") => (
    <table className={["kp-table", props.enableVirtualScroll ? "kp-fixed" : "", props.hasBorder ? "kp-border" : "", props.tableClassName].filter(Boolean).join(" ")}>
      {props.enableVirtualScroll && (
        // A long list's column sizes (table.css); its cells carry none of their own to style.
        <colgroup>
          {expandable && <col style={{ "--kp-column": "30px" } as CSSProperties} />}
          {cols.map((c) => (
            <col key={c.id} style={{ "--kp-column": `${columnSize(c.def)}px` } as CSSProperties} />
          ))}
        </colgroup>
      )}
      {!props.hideHeader && (
        <thead>
          {props.headerAddOn}
          <tr>
            {expandable && <th style={{ width: 30, minWidth: 30, left: 0, zIndex: 4 }} />}
            {cols.map((c, ci) => {
              const sorted = sorting.find((s) => s.id === c.id);
              const size = columnSize(c.def);
              return (
                <th
                  key={c.id}
                  data-column={c.id}
                  className={[props.headerClassName, sorted ? "kp-sorted" : ""].filter(Boolean).join(" ")}
                  aria-sort={sorted ? (sorted.desc ? "descending" : "ascending") : undefined}
                  style={{
                    width: size === DEFAULT_COLUMN_SIZE ? undefined : size,
                    minWidth: size,
                    cursor: c.def.enableSorting ? "pointer" : undefined,
                    left: c.pinned ? pinnedLeft(cols, ci, expandable, fixed) : undefined,
                    zIndex: c.pinned ? 4 : undefined,
                  }}
                  onClick={() => onHeaderClick(c)}
                >
                  {typeof c.def.header === "function" ? c.def.header({ id: c.id }) : (c.def.header ?? c.id)}
                  {sorted && <span aria-hidden>{sorted.desc ? " ▾" : " ▴"}</span>}
                  {c.def.enableColumnFilter && (
                    <ColumnFilter
                      def={c.def}
                      id={c.id}
                      rows={filtered}
                      value={filters[c.id] ?? ""}
                      width={size}
                      resetKey={filterReset}
                      onChange={(value) => setFilter(c.id, value)}
                      onSettled={(text) => props.onColumnFiltered?.(c.id, text)}
                    />
                  )}
                </th>
              );
            })}
          </tr>
        </thead>
      )}
      <tbody>
        {part !== "rest" && rows.length === 0 && !props.isLoading && !props.showEmptyRow && (
          <tr className="kp-row">
            <td colSpan={cols.length + (expandable ? 1 : 0)} className="kp-empty-cell" style={{ height: props.emptyHeight ?? rowHeight, textAlign: "center" }}>
              {/* Centred in the box's view, not across a table wider than the box. */}
              <div className="kp-empty-text" style={view.width > 0 ? { width: `calc(${view.width}px - 2 * var(--kp-cell-padding))` } : undefined}>
                {emptyText}
              </div>
            </td>
          </tr>
        )}
        {range.start > 0 && (
          <tr aria-hidden style={{ height: range.start * rowHeight }}>
            <td colSpan={cols.length + (expandable ? 1 : 0)} />
          </tr>
        )}
        {drawn.map((row, i) => {
          const index = range.start + i;
          const id = rowKey(row, index, props.rowId);
          const selected = !!props.rowSelection?.[id];
          return (
            <Fragment key={id}>
              <MemoRow
                row={row}
                rowText={drawnTexts[i]}
                index={index}
                id={id}
                columns={cols}
                sizedByColumns={!!props.enableVirtualScroll}
                height={rowHeight}
                className={rowClass(row, index, selected)}
                style={index < stickyTopCount ? { position: "sticky", top: rowHeight * (index + 1), zIndex: 2 } : undefined}
                stamps={stampsOf(index)}
                highlight={!!props.useHighlight}
                cellClassName={props.cellClassName}
                expandable={expandable}
                expanded={!!expanded[id]}
                selected={selected}
                onToggleExpand={toggleExpand}
                rowPart={part === "rest"}
              />
              {expandable && expanded[id] && (
                <tr>
                  <td colSpan={cols.length + (expandable ? 1 : 0)}>{props.renderExpandedTable?.(id)}</td>
                </tr>
              )}
            </Fragment>
          );
        })}
        {range.end < rows.length && (
          <tr aria-hidden style={{ height: (rows.length - range.end) * rowHeight }}>
            <td colSpan={cols.length + (expandable ? 1 : 0)} />
          </tr>
        )}
        {Array.from({ length: fillerRows }, (_, k) => (
          <tr
            key={`empty_${k}`}
            data-empty-row="true"
            className={rowClass({} as Row, rows.length + k, false)}
            style={{ height: rowHeight }}
          >
            <td colSpan={cols.length + (expandable ? 1 : 0)} />
          </tr>
        ))}
      </tbody>
      {hasFooter && part === "whole" && (
        <tfoot style={{ bottom: footerOffset }}>
          {props.customFooter ?? (
            <tr>
              {expandable && <td />}
              {cols.map((c) => (
                <td key={c.id}>{c.def.footer?.(rows)}</td>
              ))}
            </tr>
          )}
        </tfoot>
      )}
    </table>
  );
  const split = panes && rows.length > 0 ? panes : null;
  // A row under the pointer lights up in both panes through one stripe per pane that lies under the
  // rows and is moved to the row: a moved compositor layer, where a restyled row would be painted
  // again (both halves) on each frame that a scroll carries another row under a resting pointer.
  const litStripes = useRef<HTMLDivElement[]>([]);
  const lastLit = useRef<number | null>(null);
  const litStripe = (k: number) => (
    <div
      className="kp-row-lit"
      aria-hidden
      ref={(el) => {
        if (el === null || litStripes.current[k] === el) return;
        // A stripe drawn anew (the panes back after an empty list) is lit at the next pointer move.
        litStripes.current[k] = el;
        lastLit.current = null;
      }}
    />
  );
  // The row's place from its index (the rows keep one height under a header of one line): reading
  // it from the row would lay the table out again in the handler after each batch of drawn rows.
  const litTop = (tr: HTMLElement) =>
    props.headerAddOn ? tr.offsetTop : (props.hideHeader ? 0 : HEADER_HEIGHT) + Number(tr.dataset.rowIndex ?? tr.dataset.rowPart) * rowHeight;
  const markHover = (target: EventTarget | null) => {
    const tr = split && target instanceof Element ? target.closest<HTMLElement>("tr[data-row-index], tr[data-row-part]") : null;
    const top = tr ? litTop(tr) : null;
    if (top === lastLit.current) return;
    lastLit.current = top;
    for (const el of litStripes.current) {
      if (!el) continue;
      if (top !== null) {
        el.style.transform = `translateY(${top}px)`;
        if (el.style.height !== `${rowHeight}px`) el.style.height = `${rowHeight}px`;
      }
      el.classList.toggle("kp-on", top !== null);
    }
  };

  return (
    <div
      ref={container}
      className={["kp-table-container", dragging ? "dragging" : "", props.className].filter(Boolean).join(" ")}
      style={props.containerStyle}
      data-table-id={tableId}
      onScroll={(e) => {
        const top = e.currentTarget.scrollTop;
        scrolledTo.current = top;
        // Without a reader of the rows in view, a scroll that keeps the drawn range draws nothing again.
        const keeps = props.enableVirtualScroll && !props.onVisibleRowsChange && !props.onVisibleRowInitial && drawnRange.current !== null && heldRange(drawnRange.current, top, view.height, rowHeight, rows.length) === drawnRange.current;
        if (!keeps && (props.enableVirtualScroll || props.onVisibleRowsChange)) setView((v) => (v.scrollTop === top ? v : { ...v, scrollTop: top }));
        props.onScroll?.(e);
      }}
      onPointerDownCapture={holdOrder}
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseUp={endDrag}
      onMouseOver={split ? (e) => markHover(e.target) : undefined}
      onMouseLeave={() => {
        endDrag();
        markHover(null);
      }}
    >
      {props.isOpenTableView && (
        <ChosenColumnsView
          columns={columns.map((def, i) => ({ id: ids[i], name: headerName(def, ids[i]) }))}
          pinned={pinnedIds}
          order={order}
          setOrder={setOrder}
          visibility={visibility}
          setVisibility={setVisibility}
          ordering={props.ordering}
          fixedHeaders={props.fixedHeaders}
          onClose={() => props.handleCloseTableView?.()}
          onColumnReordered={props.onColumnReordered}
          onColumnVisibilityToggled={props.onColumnVisibilityToggled}
        />
      )}
      {split ? (
        <div className="kp-table-panes">
          {litStripe(1)}
          <div className="kp-table-pane">
            {litStripe(0)}
            {tableOf(split.lead, "lead")}
          </div>
          {tableOf(split.rest, "rest")}
        </div>
      ) : (
        tableOf(shown, "whole")
      )}
      {props.isLoading && (
        <div className="kp-table-cover" data-testid="table-loading">
          <LoadingSpinner />
        </div>
      )}
    </div>
  );
}

/** Toggles one row in a selection map: on adds {id: true}, off removes the id. */
export function toggleRowSelection(selection: Record<string, boolean>, id: string, on: boolean): Record<string, boolean> {
  const next = { ...selection };
  if (on) next[id] = true;
  else delete next[id];
  return next;
}

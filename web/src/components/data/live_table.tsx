// A live list's table: the page's table look (head, column sizes, pinned columns when the columns
// are wider than the box, sideways drag, the empty text and the loading cover), its body drawn by
// LiveRows from the rows its source hands on, so a tick renders no React component at all.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type UIEvent } from "react";

import { LoadingSpinner } from "../common/loading";
import { LiveRows, type LiveColumn, type PlacedLiveColumn } from "./live_rows";
import "./table.css";

export type { LiveCell, LiveColumn } from "./live_rows";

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

  const pinnedText = (props.pinned ?? []).join("|");
  const placed = useMemo(() => placeColumns(props.columns, pinnedText ? pinnedText.split("|") : [], width), [props.columns, pinnedText, width]);

  // What the body shows beside the rows, read when they come.
  const latest = useRef({ emptyText: props.emptyText, isLoading: !!props.isLoading, width });
  const live = useRef<LiveRows<Row> | null>(null);
  const shownRows = useRef<readonly Row[]>([]);
  const empty = () => (latest.current.isLoading ? null : { text: latest.current.emptyText, width: latest.current.width });

  const { rowClass, rowHeight, rows } = props;
  useLayoutEffect(() => {
    const tbody = body.current;
    if (!tbody) return;
    const drawer = new LiveRows<Row>(tbody, { rowHeight, rowClass });
    live.current = drawer;
    if (container.current) drawer.setView(container.current.scrollTop, container.current.clientHeight);
    return () => {
      drawer.dispose();
      live.current = null;
      tbody.replaceChildren();
    };
    // The row's look is the caller's closure; a new drawer only for a new height.
  }, [rowHeight]); // eslint-disable-line react-hooks/exhaustive-deps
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
        shownRows.current = next;
        setNone(next.length === 0);
        live.current?.show(next, empty());
      }),
    // The source is the caller's: a new one starts the rows again.
    [rows],
  );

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
      onScroll={(e) => {
        live.current?.setView(e.currentTarget.scrollTop, e.currentTarget.clientHeight);
        props.onScroll?.(e);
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
      <table className="kp-table kp-fixed">
        <colgroup>
          {placed.map(({ column }) => (
            <col key={column.id} style={{ "--kp-column": `${column.size}px` } as CSSProperties} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {placed.map(({ column, left }) => (
              <th key={column.id} data-column={column.id} style={{ width: column.size, minWidth: column.size, left, zIndex: left === undefined ? undefined : 4 }}>
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody ref={body} />
      </table>
      {props.isLoading && none && (
        <div className="kp-table-cover" data-testid="table-loading">
          <LoadingSpinner />
        </div>
      )}
    </div>
  );
}

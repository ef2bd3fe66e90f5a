// The body of a live table drawn outside React: one <tr> per place, kept from draw to draw, its
// cells' text, class and colour written in place only where they changed; only the rows in the
// box's view and a few around it are drawn, spacer rows standing for the others. A tick so costs
// no render and no new element: a trade in front rewrites the texts of the places below it, which
// the engine lays out cheaper than rows inserted into and removed from a table. Rows handed on
// within one task are drawn once, in a microtask: handed on from a frame's stream batch, that is
// before the frame is drawn. A column of React parts (buttons, icons, badges) gets an element per
// row (by `rowKey`) that React draws into, again only when the part's key for the row changes; a
// row that moves to another place takes its element along, so a list re-ranked on every tick
// mounts nothing anew.
import type { ReactNode } from "react";

import { startFlash, stopFlash } from "./flash";
import { emptyRowCount } from "./table_model";

/** What one cell shows: its text in a <b> or a <span>, with an optional class and colour. */
export interface LiveCell {
  text: string;
  bold?: boolean;
  className?: string;
  color?: string;
  /** The element fills the cell (display: block), e.g. for a filled big-trade mark. */
  block?: boolean;
  /** Centred in the cell (and so filling it). */
  center?: boolean;
}

/** A cell drawn by React: drawn again only when its key changes. */
export interface LivePart<Row> {
  key(row: Row): string;
  render(row: Row): ReactNode;
}

export interface LiveColumn<Row> {
  id: string;
  header: string;
  /** px, the cells' padding included. */
  size: number;
  /** The cell's text; a column of parts has none. */
  cell?(row: Row): LiveCell;
  /** Given: the cell is this React part instead of a text. */
  part?: LivePart<Row>;
  /** The row's field the column sorts and filters by. */
  accessorKey?: string;
  enableSorting?: boolean;
  enableColumnFilter?: boolean;
  /** The cell flashes when its row's value changes (stamped by `flashStamp`). */
  flash?: boolean;
}

/** A React part as drawn in one cell: its element lives while its place and column do. */
export interface DrawnPart<Row> {
  id: number;
  el: HTMLElement;
  part: LivePart<Row>;
  row: Row;
  key: string;
}

/** A column as drawn: `left` set when it is pinned (sticky at that offset). */
export interface PlacedLiveColumn<Row> {
  column: LiveColumn<Row>;
  left?: number;
}

export interface LiveRowsOptions<Row> {
  rowHeight: number;
  rowClass?(row: Row): string;
  /** The React parts drawn, after a draw that changed any of them. */
  onParts?(parts: DrawnPart<Row>[]): void;
  /** When the row's value in a flashing column last changed (Date.now() time), if it did. */
  flashStamp?(row: Row, columnId: string): number | undefined;
  /** Striped filler rows under the rows, down to the box's bottom. */
  fillEmpty?: boolean;
  /** The rows in the box's view, after a draw or a scroll that brought other rows (by `rowKey`) there. */
  onRowsInView?(rows: Row[]): void;
  rowKey?(row: Row): string;
}

interface Drawn<Row> {
  tr: HTMLTableRowElement;
  row: Row | null;
  cells: Array<{ td: HTMLTableCellElement; el: HTMLElement; shown: LiveCell | null; part?: DrawnPart<Row>; partRow?: string; rowPart?: string; flashed?: number }>;
  index: number;
}

const MARGIN = 10;
// The head's height: the rows under it are not in view.
const HEADER_HEIGHT = 20;

let partIds = 0;

// A spacer row stands for the rows not drawn above or below the drawn ones; hidden when empty.
function spacer(): HTMLTableRowElement {
  const tr = document.createElement("tr");
  tr.setAttribute("aria-hidden", "true");
  tr.append(document.createElement("td"));
  tr.style.display = "none";
  return tr;
}

function setHeight(tr: HTMLTableRowElement, px: number) {
  const display = px > 0 ? "" : "none";
  if (tr.style.display !== display) tr.style.display = display;
  const height = px > 0 ? `${px}px` : "";
  if (tr.style.height !== height) tr.style.height = height;
}

const sameCell = (a: LiveCell | null, b: LiveCell) =>
  !!a && a.text === b.text && a.bold === b.bold && a.className === b.className && a.color === b.color && a.block === b.block && a.center === b.center;

// Whether two rows hold the same values, a list of values (a stock's notations) by its items.
function sameValues<Row>(a: Row, b: Row): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let count = 0;
  for (const key in y) {
    count++;
    const u = x[key];
    const v = y[key];
    if (u === v) continue;
    if (!Array.isArray(u) || !Array.isArray(v) || u.length !== v.length || u.some((item, i) => item !== v[i])) return false;
  }
  return count === Object.keys(x).length;
}

export class LiveRows<Row> {
  private columns: PlacedLiveColumn<Row>[] = [];
  private drawn = new Map<number, Drawn<Row>>();
  private rows: readonly Row[] = [];
  private empty: { text: string; width: number } | null = null;
  private emptyRow: HTMLTableRowElement | null = null;
  private due = false;
  private newColumns = false;
  private view = { top: 0, height: 0 };
  private readonly above: HTMLTableRowElement;
  private readonly below: HTMLTableRowElement;
  private gone = false;
  private partsChanged = false;
  private fillers: HTMLTableRowElement[] = [];
  private inView = "";
  // Each drawn row's parts, by column and row key; the cells taken this draw.
  private rowParts = new Map<string, DrawnPart<Row>>();
  private taken = new Set<string>();

  constructor(
    private readonly body: HTMLTableSectionElement,
    private readonly options: LiveRowsOptions<Row>,
  ) {
    this.above = spacer();
    this.below = spacer();
    body.append(this.above, this.below);
  }

  /** The box's scroll and height (0: not laid out, every row is drawn). */
  setView(top: number, height: number): void {
    const [start, end] = this.range();
    const grew = height !== this.view.height;
    this.view = { top, height };
    const [nextStart, nextEnd] = this.range();
    if (nextStart !== start || nextEnd !== end || (grew && this.options.fillEmpty)) this.ask();
    else this.tellRowsInView();
  }

  // The rows drawn: those in view and MARGIN rows either side, in steps of MARGIN so that a
  // scroll of a few rows draws nothing new.
  private range(): [number, number] {
    const count = this.rows.length;
    if (this.view.height <= 0) return [0, count];
    const h = this.options.rowHeight;
    const first = Math.floor(this.view.top / h);
    const start = Math.max(0, Math.floor(first / MARGIN) * MARGIN - MARGIN);
    const end = Math.min(count, (Math.ceil((this.view.top + this.view.height) / h / MARGIN) + 1) * MARGIN);
    return [start, Math.max(start, end)];
  }

  /** The columns to draw; a change of them draws every row anew. */
  setColumns(columns: PlacedLiveColumn<Row>[]): void {
    this.columns = columns;
    this.newColumns = true;
    for (const tr of [this.above, this.below]) (tr.firstChild as HTMLTableCellElement).colSpan = Math.max(1, columns.length);
    this.ask();
  }

  /** The rows to show, in order; `empty` is shown when there are none (null: nothing). */
  show(rows: readonly Row[], empty: { text: string; width: number } | null): void {
    this.rows = rows;
    this.empty = empty;
    this.ask();
  }

  dispose(): void {
    this.gone = true;
    for (const d of this.drawn.values()) for (const c of d.cells) if (c.flashed !== undefined) stopFlash(c.el);
  }

  private ask() {
    if (this.due) return;
    this.due = true;
    queueMicrotask(() => this.flush());
  }

  /** Draws now what waits to be drawn (a choice of the user's is seen before the next task). */
  flush(): void {
    if (!this.due || this.gone) return;
    this.due = false;
    this.draw();
  }

  /** Draws what was handed on last; each place keeps its element. */
  draw(): void {
    if (this.newColumns) {
      this.newColumns = false;
      for (const d of this.drawn.values()) {
        d.tr.remove();
        for (const c of d.cells) if (c.flashed !== undefined) stopFlash(c.el);
      }
      this.drawn.clear();
      this.rowParts.clear();
      this.partsChanged = true;
    }
    this.taken.clear();
    const wanted: Drawn<Row>[] = [];
    const next = new Map<number, Drawn<Row>>();
    const [start, end] = this.range();
    for (let index = start; index < end; index++) {
      const d = this.drawn.get(index) ?? this.make();
      this.fill(d, this.rows[index], index);
      next.set(index, d);
      wanted.push(d);
    }
    for (const [key, d] of this.drawn)
      if (next.get(key) !== d) {
        d.tr.remove();
        for (const c of d.cells) if (c.flashed !== undefined) stopFlash(c.el);
        if (d.cells.some((c) => c.part)) this.partsChanged = true;
      }
    this.drawn = next;
    // The parts of rows no longer drawn go (React unmounts them).
    const kept = new Set<string>();
    for (const d of wanted) for (const c of d.cells) if (c.rowPart !== undefined) kept.add(c.rowPart);
    for (const key of this.rowParts.keys())
      if (!kept.has(key)) {
        this.rowParts.delete(key);
        this.partsChanged = true;
      }
    if (this.partsChanged) {
      this.partsChanged = false;
      const parts: DrawnPart<Row>[] = [];
      for (const d of wanted) for (const c of d.cells) if (c.part) parts.push(c.part);
      this.options.onParts?.(parts);
    }

    const empty = this.rows.length === 0 ? this.empty : null;
    if (empty) this.drawEmpty(empty);
    else if (this.emptyRow) {
      this.emptyRow.remove();
      this.emptyRow = null;
    }
    // In order, between the spacers: a kept row that already stands in its place is not moved.
    const h = this.options.rowHeight;
    setHeight(this.above, start * h);
    setHeight(this.below, (this.rows.length - Math.max(start, Math.min(end, this.rows.length))) * h);
    let at: ChildNode | null = this.above.nextSibling;
    for (const d of wanted) {
      if (at === d.tr) at = at.nextSibling;
      else this.body.insertBefore(d.tr, at);
    }
    this.drawFillers();
    this.tellRowsInView();
  }

  // As many filler rows as leave the box's view without a gap under the rows.
  private drawFillers() {
    const count = this.options.fillEmpty ? emptyRowCount({ height: this.view.height, rowHeight: this.options.rowHeight, rows: this.rows.length }) : 0;
    while (this.fillers.length > count) this.fillers.pop()!.remove();
    while (this.fillers.length < count) {
      const tr = document.createElement("tr");
      tr.className = "kp-row";
      tr.dataset.emptyRow = "true";
      tr.style.height = `${this.options.rowHeight}px`;
      tr.append(document.createElement("td"));
      this.fillers.push(tr);
      this.body.append(tr);
    }
    for (const tr of this.fillers) (tr.firstChild as HTMLTableCellElement).colSpan = Math.max(1, this.columns.length);
  }

  // The rows between the head and the box's bottom, told when they are other rows than before.
  private tellRowsInView() {
    const tell = this.options.onRowsInView;
    if (!tell) return;
    const h = this.options.rowHeight;
    const [start, end] = this.range();
    const top = this.view.top;
    const bottom = top + Math.max(0, this.view.height - HEADER_HEIGHT);
    const first = Math.max(start, Math.floor(top / h));
    const last = Math.min(end, this.view.height > 0 ? Math.ceil(bottom / h) : end);
    const rows = this.rows.slice(first, Math.max(first, last));
    const keyOf = this.options.rowKey;
    const key = keyOf ? rows.map((r) => keyOf(r)).join("|") : `${first}:${rows.length}`;
    if (key === this.inView) return;
    this.inView = key;
    tell(rows);
  }

  private make(): Drawn<Row> {
    const tr = document.createElement("tr");
    tr.style.height = `${this.options.rowHeight}px`;
    const cells = this.columns.map(({ left }) => {
      const td = document.createElement("td");
      if (left !== undefined) {
        td.className = "kp-pinned";
        td.style.left = `${left}px`;
      }
      const el = document.createElement("span");
      td.append(el);
      tr.append(td);
      return { td, el: el as HTMLElement, shown: null };
    });
    return { tr, row: null, cells, index: -1 };
  }

  private fill(d: Drawn<Row>, row: Row, index: number) {
    if (d.index !== index) {
      d.tr.dataset.rowIndex = String(index);
      d.index = index;
    }
    if (d.row === row || (d.row !== null && sameValues(d.row, row))) {
      // The same values again (a list sent whole with every message): nothing is drawn anew.
      d.row = row;
      for (const c of d.cells) {
        if (c.part) c.part.row = row;
        if (c.rowPart !== undefined) this.taken.add(c.rowPart);
      }
      return;
    }
    d.row = row;
    const rowClass = ["kp-row", this.options.rowClass?.(row)].filter(Boolean).join(" ");
    if (d.tr.className !== rowClass) d.tr.className = rowClass;
    this.columns.forEach(({ column }, i) => {
      const c = d.cells[i];
      if (column.part) {
        const key = column.part.key(row);
        if (this.fillRowPart(c, column.id, column.part, row, key)) return;
        if (c.rowPart !== undefined) {
          // A row drawn twice: this place draws its own part.
          const el = document.createElement("span");
          c.td.replaceChildren(el);
          c.el = el;
          c.part = undefined;
          c.rowPart = undefined;
        }
        if (c.part && c.part.key === key && c.part.part === column.part) {
          c.part.row = row;
          return;
        }
        // A part shown for another row is a new one: a button pressed or focused while the rows
        // move acts for the row it names, or is gone, never for the row that took its place.
        const rowKey = this.options.rowKey?.(row) ?? "";
        const sameRow = c.part !== undefined && c.partRow === rowKey;
        c.part = { id: sameRow ? c.part!.id : ++partIds, el: c.el, part: column.part, row, key };
        c.partRow = rowKey;
        this.partsChanged = true;
        return;
      }
      const cell = column.cell?.(row) ?? { text: "" };
      if (column.flash) this.flashCell(c, row, column.id);
      if (sameCell(c.shown, cell)) return;
      const tag = cell.bold ? "B" : "SPAN";
      if (c.el.tagName !== tag) {
        const el = document.createElement(tag);
        if (c.flashed !== undefined) stopFlash(c.el);
        c.el.replaceWith(el);
        c.el = el;
        c.shown = null;
        c.flashed = undefined;
        if (column.flash) this.flashCell(c, row, column.id);
      }
      const el = c.el;
      if (c.shown?.text !== cell.text) {
        // The text node's own data: a new node would be laid out anew.
        const text = el.firstChild;
        if (text && text.nodeType === Node.TEXT_NODE && !text.nextSibling) (text as Text).data = cell.text;
        else el.textContent = cell.text;
      }
      const className = column.flash ? ["kp-flash", cell.className].filter(Boolean).join(" ") : (cell.className ?? "");
      if (el.className !== className) el.className = className;
      if (c.shown?.color !== cell.color) el.style.color = cell.color ?? "";
      const display = cell.block || cell.center ? "block" : "";
      if (el.style.display !== display) el.style.display = display;
      const align = cell.center ? "center" : "";
      if (el.style.textAlign !== align) el.style.textAlign = align;
      c.shown = cell;
    });
  }

  // The row's own part of the column moves into the cell; false when the rows have no keys or
  // this row's part is taken by another place already.
  private fillRowPart(c: Drawn<Row>["cells"][number], columnId: string, part: LivePart<Row>, row: Row, key: string): boolean {
    const rowKey = this.options.rowKey?.(row) ?? "";
    if (!rowKey) return false;
    const id = `${columnId}\u0000${rowKey}`;
    if (this.taken.has(id)) return false;
    this.taken.add(id);
    let drawn = this.rowParts.get(id);
    if (!drawn) {
      drawn = { id: ++partIds, el: document.createElement("span"), part, row, key };
      this.rowParts.set(id, drawn);
      this.partsChanged = true;
    } else if (drawn.key !== key || drawn.part !== part) {
      Object.assign(drawn, { part, row, key });
      this.partsChanged = true;
    } else drawn.row = row;
    if (drawn.el.parentNode !== c.td) c.td.replaceChildren(drawn.el);
    if (c.part !== drawn) this.partsChanged = true;
    c.el = drawn.el;
    c.part = drawn;
    c.rowPart = id;
    return true;
  }

  // A place showing another row joins that row's running flash, or shows none.
  private flashCell(c: Drawn<Row>["cells"][number], row: Row, columnId: string) {
    const stamp = this.options.flashStamp?.(row, columnId);
    if (stamp === c.flashed) return;
    c.flashed = stamp;
    if (stamp === undefined) stopFlash(c.el);
    else startFlash(c.el, stamp);
  }

  private drawEmpty(empty: { text: string; width: number }) {
    if (!this.emptyRow) {
      const tr = document.createElement("tr");
      tr.className = "kp-row";
      const td = document.createElement("td");
      td.className = "kp-empty-cell";
      td.style.height = `${this.options.rowHeight}px`;
      td.style.textAlign = "center";
      const text = document.createElement("div");
      text.className = "kp-empty-text";
      td.append(text);
      tr.append(td);
      this.emptyRow = tr;
      this.above.before(tr);
    }
    const td = this.emptyRow.firstChild as HTMLTableCellElement;
    td.colSpan = Math.max(1, this.columns.length);
    const text = td.firstChild as HTMLDivElement;
    if (text.textContent !== empty.text) text.textContent = empty.text;
    // Centred in the box's view, not across a table wider than the box.
    text.style.width = empty.width > 0 ? `calc(${empty.width}px - 2 * var(--kp-cell-padding))` : "";
  }
}

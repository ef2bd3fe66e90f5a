// An order book drawn outside React: the rows' cells, the totals, the day's figures and the price
// block are elements made once and written in place, only where a text or colour changed. The
// book's store changes once per frame of its stream's batches, and each change is drawn in the
// same task, so a tick costs no render and no new element; the view renders only for a new stock,
// mode or tab.
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { bookRows, type BookRow, type BookSide, type OrderBookSummary } from "./order_book_store";

/** At least this many rows stand in the list; empty ones fill it up. */
const LIST_ROWS = 10;
const BLINK_MS = 400;
const BAR_COLOUR = { bid: "#E0342B", offer: "#00A807" } as const;

/** Percent change of last against close, 2 decimals; 0 without a last price. */
export const changePercent = (last: number, close: number) => (last && close ? Math.round(((last - close) / close) * 10000) / 100 : 0);

/** The day's figures in their order: label, text and colour (none: the page's). */
export function bookFigures(s: OrderBookSummary): Array<[label: string, text: string, colour: string]> {
  const against = (v: number) => getColorByDependency(v, s.close);
  const short = (v: number) => (v ? formatNumber(v) : "-");
  const plain = (v: number) => (v ? toThousandFormat(v) : "-");
  const avg = Math.floor(s.avgPrice);
  return [
    ["Open", plain(s.open), against(s.open)],
    ["High", plain(s.high), against(s.high)],
    ["Low", plain(s.low), against(s.low)],
    ["IEP", plain(s.iep), s.iep > 0 ? against(s.iep) : ""],
    ["Prev", plain(s.close), against(s.close)],
    ["Avg", plain(avg), against(avg)],
    ["Val", short(s.tradeValue), ""],
    ["IEV", short(s.iev / 100), ""],
    ["Vol", short(s.tradeVolumeLot), ""],
    ["Cap", short(s.marketcap), ""],
    ["ARA", plain(s.ara), ""],
    ["ARB", plain(s.arb), ""],
  ];
}

/** The labels of the day's figures, for the view's markup. */
export const FIGURE_LABELS = bookFigures({ close: 0, avgPrice: 0, iev: 0 } as OrderBookSummary).map(([label]) => label);

type Which = "bid" | "offer";
type Kind = "change" | "lot" | "price";

/** What one cell of a book row shows. */
export interface BookCell {
  text: string;
  colour: string;
  /** The lot's share of its side's total, 0–100 (a bar along the cell's foot); null: none. */
  bar: number | null;
}

export interface BookLook {
  isQueue: boolean;
  /** Pre-closing: the levels are shaded. */
  dark: boolean;
}

/** A side's totals over its rows, the indicative ones left out (the lot bars' whole). */
export function sideTotals(rows: readonly BookRow[]): Record<Which, number> {
  let bid = 0;
  let offer = 0;
  for (const r of rows) {
    if (r.indicative) continue;
    bid += r.bid.quantity;
    offer += r.offer.quantity;
  }
  return { bid, offer };
}

/** What a row's cell shows. */
export function bookCell(kind: Kind, which: Which, r: BookRow, s: OrderBookSummary, look: BookLook, total: number): BookCell {
  const cell = r[which];
  if (kind === "price") {
    return { text: cell.present ? (cell.price ? toThousandFormat(cell.price) : "-") : "", colour: getColorByDependency(cell.price, s.close), bar: null };
  }
  if (kind === "lot") {
    const bar = r.indicative || cell.quantity <= 0 || total <= 0 ? null : Math.round((cell.quantity / total) * 100);
    return { text: cell.present ? (cell.quantity ? toThousandFormat(cell.quantity) : "-") : "", colour: "", bar };
  }
  if (look.isQueue) return { text: cell.present ? (cell.queue ? toThousandFormat(cell.queue) : "-") : "", colour: "", bar: null };
  const text = !cell.present || !cell.lotChange ? "" : `${cell.lotChange > 0 ? "+" : ""}${toThousandFormat(cell.lotChange)}`;
  return { text, colour: getColorByDependency(cell.lotChange, 0), bar: null };
}

// A side's cells from the middle of the row outwards: the bid's read change, lot, price.
const BID_CELLS: Kind[] = ["change", "lot", "price"];
const ROW_CELLS: Array<[Which, Kind]> = [...BID_CELLS.map((k) => ["bid", k] as [Which, Kind]), ...[...BID_CELLS].reverse().map((k) => ["offer", k] as [Which, Kind])];

interface PlacedCell {
  td: HTMLTableCellElement;
  which: Which;
  kind: Kind;
  shown: BookCell | null;
}

interface Place {
  tr: HTMLTableRowElement;
  cells: PlacedCell[];
}

/** The elements the drawing writes into; null where the view does not show them. */
export interface BookParts {
  body: HTMLTableSectionElement | null;
  totalBid: HTMLElement | null;
  totalOffer: HTMLElement | null;
  /** The day's figures: elements with `data-figure` set to their label. */
  figures: HTMLElement | null;
  /** The price block: a <b> for the last price, a text after it for the change. */
  price: HTMLElement | null;
}

function writeText(el: HTMLElement, text: string) {
  const node = el.firstChild;
  if (node && node.nodeType === Node.TEXT_NODE && !node.nextSibling) {
    if ((node as Text).data !== text) (node as Text).data = text;
  } else if (el.textContent !== text) el.textContent = text;
}

function writeColour(el: HTMLElement, colour: string) {
  if (el.dataset.colour === colour) return;
  el.dataset.colour = colour;
  el.style.color = colour;
}

// The lot's share as a 1 px bar along the cell's foot, from the middle of the book outwards. A
// background, not an element of its own: a positioned bar would make every lot cell a paint layer
// of its own, which the page then sorts and paints on every tick. A tick changes its size only.
function writeBar(td: HTMLElement, which: Which, bar: number | null, was: number | null | undefined) {
  if (bar === null) {
    if (was !== null) td.style.backgroundImage = "";
    return;
  }
  if (was === null || was === undefined) {
    const colour = BAR_COLOUR[which];
    td.style.backgroundImage = `linear-gradient(${colour}, ${colour})`;
    td.style.backgroundPosition = which === "bid" ? "right bottom" : "left bottom";
    td.style.backgroundRepeat = "no-repeat";
  }
  td.style.backgroundSize = `${bar}% 1px`;
}

export class BookDrawing {
  private parts: BookParts = { body: null, totalBid: null, totalOffer: null, figures: null, price: null };
  private look: BookLook = { isQueue: false, dark: false };
  private summary: OrderBookSummary | null = null;
  private rows: BookRow[] = [];
  private places: Place[] = [];
  private fillers: HTMLTableRowElement[] = [];
  private drawnParts: BookParts | null = null;
  private drawnLook: BookLook | null = null;
  private drawnSummary: OrderBookSummary | null = null;
  private lastPrice = 0;
  private figureBox: HTMLElement | null = null;
  private figureCells = new Map<string, HTMLElement>();
  private blinkTimer: ReturnType<typeof setTimeout> | undefined;

  /** The elements to write into; new ones are drawn whole at the next draw. */
  setParts(parts: BookParts): void {
    if (parts.body !== this.parts.body) {
      this.places = [];
      this.fillers = [];
    }
    this.parts = parts;
  }

  setLook(look: BookLook): void {
    this.look = look;
  }

  /** The side shown in a row's cell, as last drawn (a click's level). */
  sideAt(td: Element): BookSide | null {
    for (let i = 0; i < this.places.length; i++) {
      const cell = this.places[i].cells.find((c) => c.td === td);
      if (cell) return this.rows[i]?.[cell.which] ?? null;
    }
    return null;
  }

  /** Which side a row's cell belongs to; null outside the rows. */
  whichAt(td: Element): Which | null {
    for (const place of this.places) {
      const cell = place.cells.find((c) => c.td === td);
      if (cell) return cell.which;
    }
    return null;
  }

  /** Draws the summary; nothing when it, the look and the parts are those drawn last. */
  draw(s: OrderBookSummary): void {
    const parts = this.parts;
    const look = this.look;
    const sameParts = this.drawnParts !== null && (Object.keys(parts) as Array<keyof BookParts>).every((k) => parts[k] === this.drawnParts![k]);
    const sameLook = this.drawnLook?.isQueue === look.isQueue && this.drawnLook.dark === look.dark;
    if (s === this.drawnSummary && sameParts && sameLook) return;
    if (s !== this.summary) {
      this.summary = s;
      this.rows = bookRows(s);
    }
    this.drawRows(s, look);
    if (parts.totalBid) writeText(parts.totalBid, toThousandFormat(s.totalBidQuantity));
    if (parts.totalOffer) writeText(parts.totalOffer, toThousandFormat(s.totalOfferQuantity));
    this.drawFigures(s);
    this.drawPrice(s);
    this.drawnParts = { ...parts };
    this.drawnLook = { ...look };
    this.drawnSummary = s;
  }

  dispose(): void {
    clearTimeout(this.blinkTimer);
  }

  private drawRows(s: OrderBookSummary, look: BookLook) {
    const body = this.parts.body;
    if (!body) return;
    const rows = this.rows;
    const totals = sideTotals(rows);
    while (this.places.length < rows.length) this.places.push(this.makePlace());
    while (this.places.length > rows.length) this.places.pop()!.tr.remove();
    const fillers = Math.max(0, LIST_ROWS - rows.length);
    while (this.fillers.length < fillers) {
      const tr = document.createElement("tr");
      tr.className = "kp-ob-empty";
      const td = document.createElement("td");
      td.colSpan = ROW_CELLS.length;
      tr.append(td);
      this.fillers.push(tr);
    }
    while (this.fillers.length > fillers) this.fillers.pop()!.remove();
    // In order: the rows, then the fillers; an element already in its place is not moved.
    let at: ChildNode | null = body.firstChild;
    for (const tr of [...this.places.map((p) => p.tr), ...this.fillers]) {
      if (at === tr) at = at.nextSibling;
      else body.insertBefore(tr, at);
    }
    rows.forEach((r, i) => {
      const place = this.places[i];
      const rowClass = `${r.indicative ? "kp-ob-indicative" : ""}${look.dark && !r.indicative ? " kp-ob-dark" : ""}`;
      if (place.tr.className !== rowClass) place.tr.className = rowClass;
      for (const c of place.cells) {
        const cell = bookCell(c.kind, c.which, r, s, look, totals[c.which]);
        const was = c.shown;
        if (was?.text !== cell.text) writeText(c.td, cell.text);
        if (was?.colour !== cell.colour) writeColour(c.td, cell.colour);
        if (!was || was.bar !== cell.bar) writeBar(c.td, c.which, cell.bar, was?.bar);
        c.shown = cell;
      }
    });
  }

  private makePlace(): Place {
    const tr = document.createElement("tr");
    tr.dataset.testid = "ob-row";
    const cells = ROW_CELLS.map(([which, kind]) => {
      const td = document.createElement("td");
      const align = kind === "price" ? "kp-ob-centre" : which === "bid" ? "kp-ob-right" : "kp-ob-left";
      td.className = `${align} kp-ob-click${kind === "lot" ? " kp-ob-lot" : ""}`;
      if (kind !== "change") td.dataset.testid = `ob-${which}-${kind}`;
      tr.append(td);
      return { td, which, kind, shown: null };
    });
    return { tr, cells };
  }

  private drawFigures(s: OrderBookSummary) {
    const box = this.parts.figures;
    if (!box) return;
    if (this.figureBox !== box) {
      this.figureBox = box;
      this.figureCells = new Map([...box.querySelectorAll<HTMLElement>("[data-figure]")].map((el) => [el.dataset.figure ?? "", el]));
    }
    for (const [label, text, colour] of bookFigures(s)) {
      const el = this.figureCells.get(label);
      if (!el) continue;
      writeText(el, text);
      writeColour(el, colour);
    }
  }

  private drawPrice(s: OrderBookSummary) {
    const el = this.parts.price;
    if (!el) return;
    if (this.lastPrice && s.last && s.last !== this.lastPrice) this.blink(el, s.last > this.lastPrice ? "up" : "down");
    this.lastPrice = s.last;
    const change = s.last ? s.last - s.close : 0;
    writeColour(el, getColorByDependency(s.last, s.close));
    let last = el.firstElementChild as HTMLElement | null;
    if (!last || last.tagName !== "B") {
      el.replaceChildren();
      last = document.createElement("b");
      el.append(last, document.createTextNode(""));
    }
    writeText(last, s.last ? toThousandFormat(s.last) : "-");
    const rest = ` ${change > 0 ? "+" : ""}${toThousandFormat(change)} (${changePercent(s.last, s.close).toFixed(2)}%)`;
    const node = last.nextSibling as Text;
    if (node.data !== rest) node.data = rest;
  }

  private blink(el: HTMLElement, way: "up" | "down") {
    clearTimeout(this.blinkTimer);
    el.classList.remove("kp-ob-blink-up", "kp-ob-blink-down");
    el.classList.add(`kp-ob-blink-${way}`);
    this.blinkTimer = setTimeout(() => el.classList.remove(`kp-ob-blink-${way}`), BLINK_MS);
  }
}

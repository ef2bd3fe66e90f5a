// The calendar's reading of corporate actions: each action record gives one event per dated stage,
// events group by type in display order, and each type has its grid table over a range of days.
import { SHORT_MONTHS } from "../../components/pickers/date_rules";

export const EVENT_TYPES = [
  { type: "dividend", label: "Dividend", color: "#0A8DFF" },
  { type: "stock_split", label: "Stock Split", color: "#FFD420" },
  { type: "reverse_split", label: "Reverse Split", color: "#C8352A" },
  { type: "right_issue", label: "Right Issue", color: "#85FFF3" },
  { type: "warrant", label: "Warrant", color: "#4BAF84" },
  { type: "bonus", label: "Bonus", color: "#904888" },
  { type: "tender_offer", label: "Tender Offer", color: "#F47D20" },
  { type: "rups", label: "RUPS", color: "#00529C" },
  { type: "public_expose", label: "Public Expose", color: "#6DCE43" },
] as const;
export type EventType = (typeof EVENT_TYPES)[number]["type"];

export const STAGE_LABELS = {
  cum: "Cum Date",
  ex: "Ex Date",
  rec: "Rec Date",
  payment: "Payment",
  trading_start: "Trading Start",
  trading_end: "Trading End",
  exercise_start: "Exercise Start",
  exercise_end: "Exercise End",
} as const;
export type Stage = keyof typeof STAGE_LABELS;

/** An action record as the calendar and range answers hold it: tagged by `type`, members as text. */
export interface ActionRecord {
  type: string;
  stockCode?: string;
  [member: string]: unknown;
}

export interface CalendarEvent {
  id: string;
  /** "yyyy-MM-dd" */
  date: string;
  type: EventType;
  stock: string;
  stage?: Stage;
  amount?: string;
  currency?: string;
  ratio?: string;
  price?: string;
  exercisePrice?: string;
  time?: string;
  venue?: string;
}

const TYPE_OF = new Map<string, (typeof EVENT_TYPES)[number]>(EVENT_TYPES.map((t) => [t.type, t]));

/** The event type of a record's tag ("RIGHT-ISSUE" is right_issue), or null for a type the calendar does not show. */
export function eventType(tag: unknown): EventType | null {
  if (typeof tag !== "string") return null;
  return TYPE_OF.get(tag.toLowerCase().replaceAll("-", "_"))?.type ?? null;
}

export const typeLabel = (type: string) => TYPE_OF.get(type)?.label ?? type;
export const typeColor = (type: string) => TYPE_OF.get(type)?.color ?? "#808080";

/** A category's tag as its event type: "" stays "" (all). */
export const categoryEventType = (category: string) => eventType(category) ?? "";

const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : typeof v === "number" ? String(v) : undefined);

/** The day of an ISO date text ("2026-12-17", a time may follow), or null when it is no real day. */
export function isoDate(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const day = new Date(y, mo - 1, d);
  return day.getFullYear() === y && day.getMonth() === mo - 1 && day.getDate() === d ? `${m[1]}-${m[2]}-${m[3]}` : null;
}

const STAGES_OF: Partial<Record<EventType, [Stage, string][]>> = {
  dividend: [["cum", "cumDate"], ["ex", "exDate"], ["rec", "recordingDate"], ["payment", "paymentDate"]],
  bonus: [["cum", "cumDate"], ["ex", "exDate"], ["rec", "recordingDate"], ["payment", "paymentDate"]],
  stock_split: [["cum", "cumDate"], ["ex", "exDate"], ["rec", "recordingDate"]],
  reverse_split: [["cum", "cumDate"], ["ex", "exDate"], ["rec", "recordingDate"]],
  right_issue: [["cum", "cumDate"], ["ex", "exDate"], ["rec", "recordingDate"], ["trading_start", "tradingStart"], ["trading_end", "tradingEnd"]],
  warrant: [["trading_start", "tradingStart"], ["trading_end", "tradingEnd"], ["exercise_start", "exerciseStart"], ["exercise_end", "exerciseEnd"]],
};

/** The events of the records, one per dated stage (meetings and exposes one on their day); stages without a real date are left out. */
export function calendarEvents(records: readonly ActionRecord[]): CalendarEvent[] {
  const out: CalendarEvent[] = [];
  records.forEach((r, index) => {
    const type = eventType(r?.type);
    if (!type) return;
    const base = {
      type,
      stock: text(r.stockCode) ?? "",
      amount: text(r.amount),
      currency: text(r.currency),
      ratio: text(r.ratio),
      price: text(r.price),
      exercisePrice: text(r.exercisePrice),
      time: text(r.time),
      venue: text(r.venue),
    };
    const stages = STAGES_OF[type];
    if (!stages) {
      const date = isoDate(r.date);
      if (date) out.push({ ...base, id: `${index}-${type}-${base.stock}`, date });
      return;
    }
    for (const [stage, member] of stages) {
      const date = isoDate(r[member]);
      if (date) out.push({ ...base, id: `${index}-${type}-${base.stock}-${stage}`, date, stage });
    }
  });
  return out;
}

/** The markers of each day: one per event, in the type's colour. */
export function dayMarkers(events: readonly CalendarEvent[]): Record<string, { key: string; color: string }[]> {
  const out: Record<string, { key: string; color: string }[]> = {};
  for (const e of events) (out[e.date] ??= []).push({ key: e.id, color: typeColor(e.type) });
  return out;
}

/** The events the list shows: the chosen day's, or the whole month's ("yyyy-MM") when no day is chosen. */
export const shownEvents = (events: readonly CalendarEvent[], month: string, day: string | null) =>
  events.filter((e) => (day ? e.date === day : e.date.startsWith(`${month}-`)));

const STAGE_ORDER: Stage[] = ["cum", "ex", "rec", "payment", "trading_start", "exercise_start", "trading_end", "exercise_end"];
const isMeeting = (type: EventType) => type === "rups" || type === "public_expose";

export interface EventGroup {
  type: EventType;
  label: string;
  color: string;
  events: CalendarEvent[];
}

/** The list's groups in display order; a whole month is ordered by date, a day by stage (meetings by time, latest first). */
export function groupEvents(events: readonly CalendarEvent[], wholeMonth: boolean): EventGroup[] {
  const byStage = (a: CalendarEvent, b: CalendarEvent) =>
    isMeeting(a.type) ? (b.time ?? "").localeCompare(a.time ?? "") : STAGE_ORDER.indexOf(a.stage!) - STAGE_ORDER.indexOf(b.stage!);
  return EVENT_TYPES.flatMap(({ type, label, color }) => {
    const mine = events.filter((e) => e.type === type);
    if (mine.length === 0) return [];
    const sorted = [...mine].sort((a, b) => (wholeMonth && a.date !== b.date ? a.date.localeCompare(b.date) : byStage(a, b)));
    return [{ type, label, color, events: sorted }];
  });
}

/** The row's detail: money, ratio or time as the type has it. */
export function eventDetail(e: CalendarEvent): string {
  switch (e.type) {
    case "dividend":
      return e.amount ? `Rp ${e.amount}` : "-";
    case "right_issue":
      return e.price ? `Rp ${e.price}` : "-";
    case "warrant":
      return e.exercisePrice ? `Rp ${e.exercisePrice}` : "-";
    case "rups":
    case "public_expose":
      return e.time ?? "-";
    default:
      return e.ratio ?? "-";
  }
}

export const stageLabel = (e: CalendarEvent) => (e.stage ? STAGE_LABELS[e.stage] : "");

const pad = (n: number) => String(n).padStart(2, "0");

/** "2026-12-07" as "07 Dec". */
export function dayMonth(date: string): string {
  const d = isoDate(date);
  return d ? `${d.slice(8, 10)} ${SHORT_MONTHS[Number(d.slice(5, 7)) - 1]}` : date;
}

/** A date as "7 Dec 26"; "-" when missing or no date. */
export function shortDate(value: unknown): string {
  const d = isoDate(value);
  if (!d) return "-";
  return `${Number(d.slice(8, 10))} ${SHORT_MONTHS[Number(d.slice(5, 7)) - 1]} ${d.slice(2, 4)}`;
}

export const monthKey = (year: number, month0: number) => `${year}-${pad(month0 + 1)}`;

const FULL_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
export const monthTitle = (year: number, month0: number) => `${FULL_MONTHS[month0]} ${year}`;
export const MONTH_NAMES = FULL_MONTHS;

// ---- the grid view's tables

/** A number the Indonesian way with at most `decimals` decimals ("1,3", "1.250"). */
export function upTo(value: number, decimals = 2): string {
  if (!Number.isFinite(value)) return "-";
  const fixed = String(Number(value.toFixed(decimals)));
  const negative = fixed.startsWith("-");
  const [whole, frac] = (negative ? fixed.slice(1) : fixed).split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return (negative ? "-" : "") + (frac ? `${grouped},${frac}` : grouped);
}

const numberOf = (v: unknown) => {
  const t = text(v);
  if (t === undefined || t.trim() === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
};

/** Money as "Rp 1.250" (or the currency's code when it is not rupiah); "-" when missing. */
export function money(amount: unknown, currency?: unknown): string {
  const n = numberOf(amount);
  const shown = n === null ? text(amount) : upTo(n);
  if (shown === undefined) return "-";
  const code = text(currency);
  return `${!code || code.toUpperCase() === "IDR" ? "Rp" : code} ${shown}`;
}

/** The two terms of "a:b" when both are numbers and a is not 0. */
export function ratioTerms(ratio: unknown): [number, number] | null {
  const t = text(ratio);
  const m = t ? /^\s*([0-9]+(?:\.[0-9]+)?)\s*:\s*([0-9]+(?:\.[0-9]+)?)\s*$/.exec(t) : null;
  if (!m) return null;
  const [a, b] = [Number(m[1]), Number(m[2])];
  return a === 0 ? null : [a, b];
}

export function shownRatio(ratio: unknown): string {
  const terms = ratioTerms(ratio);
  return terms ? `${upTo(terms[0])} : ${upTo(terms[1])}` : (text(ratio) ?? "-");
}

/** A split's factor b / a (four decimals), or an issue's (a + b) / a (two); "-" for a ratio that is no ratio. */
export function ratioFactor(ratio: unknown, split: boolean): string {
  const terms = ratioTerms(ratio);
  if (!terms) return "-";
  const [a, b] = terms;
  return split ? upTo(b / a, 4) : upTo((a + b) / a);
}

export interface GridColumn {
  header: string;
  cell(r: ActionRecord): string;
}

const symbol: GridColumn = { header: "Symbol", cell: (r) => text(r.stockCode) ?? "-" };
const dateColumn = (header: string, member: string): GridColumn => ({ header, cell: (r) => shortDate(r[member]) });
const cumExRec = [dateColumn("Cum Date", "cumDate"), dateColumn("Ex Date", "exDate"), dateColumn("Rec. Date", "recordingDate")];
const ratioColumn: GridColumn = { header: "Ratio", cell: (r) => shownRatio(r.ratio) };
const meetingColumns = [symbol, dateColumn("Event Date", "date"), { header: "Time", cell: (r: ActionRecord) => text(r.time) ?? "-" }, { header: "Venue", cell: (r: ActionRecord) => text(r.venue) ?? "-" }];

const GRID_COLUMNS: Partial<Record<EventType, GridColumn[]>> = {
  dividend: [symbol, { header: "Dividend", cell: (r) => money(r.amount, r.currency) }, ...cumExRec, dateColumn("Pay Date", "paymentDate")],
  stock_split: [symbol, ratioColumn, { header: "Factor", cell: (r) => ratioFactor(r.ratio, true) }, ...cumExRec],
  reverse_split: [symbol, ratioColumn, { header: "Factor", cell: (r) => ratioFactor(r.ratio, true) }, ...cumExRec],
  right_issue: [
    symbol,
    ratioColumn,
    { header: "Factor", cell: (r) => ratioFactor(r.ratio, false) },
    { header: "Price", cell: (r) => money(r.price) },
    ...cumExRec,
    dateColumn("Trading Start", "tradingStart"),
    dateColumn("Trading End", "tradingEnd"),
  ],
  warrant: [
    symbol,
    { header: "Exercise Price", cell: (r) => money(r.exercisePrice) },
    dateColumn("Trading Start", "tradingStart"),
    dateColumn("Trading End", "tradingEnd"),
    dateColumn("Exercise Start", "exerciseStart"),
    dateColumn("Exercise End", "exerciseEnd"),
  ],
  bonus: [symbol, ratioColumn, { header: "Factor", cell: (r) => ratioFactor(r.ratio, false) }, ...cumExRec, dateColumn("Pay Date", "paymentDate")],
  tender_offer: ["Symbol", "Price", "Shares", "%", "Offer Start", "Offer End", "Pay Date"].map((header) => ({ header, cell: () => "-" })),
  rups: meetingColumns,
  public_expose: meetingColumns,
};

/** The columns of a category's table; a category the calendar does not know gets one row per event. */
export const gridColumns = (category: string): GridColumn[] | null => {
  const type = eventType(category);
  return type ? (GRID_COLUMNS[type] ?? null) : null;
};

const leadingDate = (r: ActionRecord) => {
  const type = eventType(r.type);
  return isoDate(type === "warrant" ? r.tradingStart : type === "rups" || type === "public_expose" ? r.date : r.cumDate) ?? "";
};

/** The category's records of the range, newest first; a tender offer gives none. */
export function gridRecords(records: readonly ActionRecord[], category: string): ActionRecord[] {
  const type = eventType(category);
  if (type === "tender_offer") return [];
  return records.filter((r) => eventType(r?.type) === type).sort((a, b) => leadingDate(b).localeCompare(leadingDate(a)));
}

export interface OtherRow {
  symbol: string;
  action: string;
  event: string;
  date: string;
  detail: string;
}

export const OTHER_HEADERS = ["Symbol", "Action", "Event", "Date", "Detail"];

/**
 * A category the page has no table for: the core hands its records on as {type: "Unknown", raw},
 * one row each, newest first.
 */
export function otherRows(records: readonly ActionRecord[], category: string, label: string): OtherRow[] {
  const raws = records
    .filter((r) => r?.type === "Unknown" && r.raw && typeof r.raw === "object")
    .map((r) => r.raw as Record<string, unknown>)
    .filter((raw) => typeof raw.type === "string" && raw.type.toLowerCase() === category.toLowerCase());
  const day = (raw: Record<string, unknown>) => isoDate(raw.date) ?? isoDate(raw.cumDate) ?? isoDate(raw.tradingStart) ?? "";
  return raws
    .sort((a, b) => day(b).localeCompare(day(a)))
    .map((raw) => ({
      symbol: text(raw.stockCode) ?? "-",
      action: label,
      event: isoDate(raw.date) ? label : isoDate(raw.cumDate) ? STAGE_LABELS.cum : "-",
      date: shortDate(day(raw)),
      detail: [text(raw.time), text(raw.venue)].filter(Boolean).join(" — ") || (raw.price !== undefined ? money(raw.price) : "-"),
    }));
}

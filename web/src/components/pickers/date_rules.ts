// Rules of the page's date controls: the allowed span, quick ranges, whole-month ranges, the
// month grid and its markers. Dates are local-clock days.
import { INDONESIAN_MONTHS } from "../../libraries/helpers";

export interface DateRange {
  from: Date;
  to?: Date;
}

/** Days that cannot be chosen; `before` and `after` also bound month choices. */
export interface DisabledDays {
  before?: Date;
  after?: Date;
  /** Single days (holidays) that cannot be chosen. */
  dates?: Date[];
  dayOfWeek?: number[];
}

export const QUICK_RANGES = ["Today", "1W", "1M", "3M", "6M", "YTD", "1Y"] as const;
export type QuickRange = (typeof QUICK_RANGES)[number];

export const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

export const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
export const startOfMonth = (d: Date) => new Date(d.getFullYear(), d.getMonth(), 1);
export const endOfMonth = (d: Date) => new Date(d.getFullYear(), d.getMonth() + 1, 0, 23, 59, 59, 999);
export const addMonths = (d: Date, n: number) => {
  const target = new Date(d.getFullYear(), d.getMonth() + n, 1);
  const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
  return new Date(target.getFullYear(), target.getMonth(), Math.min(d.getDate(), last), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
};
export const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** 1 January five years back to 1 January five years ahead. */
export function allowedSpan(today: Date = new Date()): { start: Date; end: Date } {
  return { start: new Date(today.getFullYear() - 5, 0, 1), end: new Date(today.getFullYear() + 5, 0, 1) };
}

/** Whether the month that `month` falls in may be shown (the range view's left month included). */
export function canShowMonth(month: Date, today: Date = new Date()): boolean {
  const { start, end } = allowedSpan(today);
  const m = startOfMonth(month);
  return m >= startOfMonth(start) && m <= startOfMonth(end);
}

export function quickRange(name: QuickRange, today: Date = new Date()): { from: Date; to: Date } {
  const to = startOfDay(today);
  switch (name) {
    case "Today":
      return { from: to, to };
    case "1W":
      return { from: new Date(to.getFullYear(), to.getMonth(), to.getDate() - 7), to };
    case "1M":
      return { from: addMonths(to, -1), to };
    case "3M":
      return { from: addMonths(to, -3), to };
    case "6M":
      return { from: addMonths(to, -6), to };
    case "YTD":
      return { from: new Date(to.getFullYear(), 0, 1), to };
    case "1Y":
      return { from: addMonths(to, -12), to };
  }
}

export function isDayDisabled(day: Date, disabled?: DisabledDays): boolean {
  if (!disabled) return false;
  const d = startOfDay(day);
  if (disabled.before && d < startOfDay(disabled.before)) return true;
  if (disabled.after && d > startOfDay(disabled.after)) return true;
  if (disabled.dayOfWeek?.includes(d.getDay())) return true;
  return !!disabled.dates?.some((x) => sameDay(x, d));
}

/** A month may be chosen unless it lies wholly before `before` or after `after`. */
export function isMonthDisabled(month: Date, disabled?: DisabledDays): boolean {
  if (!disabled) return false;
  if (disabled.before && endOfMonth(month) < disabled.before) return true;
  if (disabled.after && startOfMonth(month) > disabled.after) return true;
  return false;
}

/** The start of a whole-month range: the month's first day, or `before` when that is later. */
export function monthRangeStart(month: Date, disabled?: DisabledDays): Date {
  const first = startOfMonth(month);
  return disabled?.before && disabled.before > first ? disabled.before : first;
}

/** The end of a whole-month range: the month's last moment, or `after` when that is earlier. */
export function monthRangeEnd(month: Date, disabled?: DisabledDays): Date {
  const last = endOfMonth(month);
  return disabled?.after && disabled.after < last ? disabled.after : last;
}

/** A range widened to whole months, bounded the same way. */
export function widenToMonths(range: DateRange, disabled?: DisabledDays): DateRange {
  return {
    from: monthRangeStart(range.from, disabled),
    to: range.to ? monthRangeEnd(range.to, disabled) : undefined,
  };
}

/** Range mode's click: a first click or a click on a full range starts anew; the second ends it. */
export function nextRange(current: DateRange | undefined, day: Date): { range: DateRange; complete: boolean } {
  if (!current || current.to) return { range: { from: day }, complete: false };
  const [from, to] = day < current.from ? [day, current.from] : [current.from, day];
  return { range: { from, to }, complete: true };
}

const pad = (n: number) => String(n).padStart(2, "0");

/** Formats with the tokens dd, MM, MMM, MMMM (Indonesian month name) and yyyy. */
export function formatDate(d: Date, pattern = "dd/MM/yyyy"): string {
  return pattern.replace(/yyyy|MMMM|MMM|MM|dd/g, (t) => {
    switch (t) {
      case "yyyy":
        return String(d.getFullYear());
      case "MMMM":
        return INDONESIAN_MONTHS[d.getMonth()];
      case "MMM":
        return INDONESIAN_MONTHS[d.getMonth()].slice(0, 3);
      case "MM":
        return pad(d.getMonth() + 1);
      default:
        return pad(d.getDate());
    }
  });
}

export const dateKey = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The read-only field's text. */
export function pickerText(value: Date | DateRange | undefined | null, pattern = "dd/MM/yyyy"): string {
  if (!value) return "";
  if (value instanceof Date) return formatDate(value, pattern);
  if (!value.from) return "";
  return value.to ? `${formatDate(value.from, pattern)} - ${formatDate(value.to, pattern)}` : formatDate(value.from, pattern);
}

/** Six weeks from the week start on or before the first of the month. */
export function calendarDays(month: Date, weekStartsOn: 0 | 1 = 0): Date[] {
  const first = startOfMonth(month);
  const back = (first.getDay() - weekStartsOn + 7) % 7;
  return Array.from({ length: 42 }, (_, i) => new Date(first.getFullYear(), first.getMonth(), 1 - back + i));
}

export const weekdayNames = (weekStartsOn: 0 | 1 = 0) =>
  weekStartsOn === 0 ? ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] : ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

export interface Marker {
  key: string;
  color: string;
}

/** Up to six dots; with more, five dots and "+" with the number of the others. Repeated keys count once. */
export function markerDots(markers: readonly Marker[] = []): { dots: Marker[]; more: number } {
  const seen = new Set<string>();
  const unique = markers.filter((m) => (seen.has(m.key) ? false : (seen.add(m.key), true)));
  if (unique.length <= 6) return { dots: unique, more: 0 };
  return { dots: unique.slice(0, 5), more: unique.length - 5 };
}

export const DEFAULT_PERIODS = ["1D", "1W", "1M", "3M", "6M", "1Y", "3Y", "5Y"] as const;

const PERIOD_NAMES: Record<string, string> = {
  "1D": "Today",
  "1W": "Past Week",
  "1M": "Past Month",
  "3M": "Past 3 Months",
  "6M": "Past 6 Months",
  "1Y": "Past 1 Year",
  "3Y": "Past 3 Years",
  "5Y": "Past 5 Years",
};

export const periodLongName = (period: string) => PERIOD_NAMES[period] ?? period;

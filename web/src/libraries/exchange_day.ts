// The broker books every cash movement, trade and statement on the exchange's day (Jakarta, UTC+7,
// without daylight saving). Date filters and requests take "today" from that day, whatever the
// machine's zone: a machine on UTC late in the day, or a trader abroad, still asks for the day the
// broker has.
const EXCHANGE_UTC_OFFSET_MS = 7 * 3_600_000;

/** Local midnight of the exchange's calendar day at `now`, so that the Date's local fields read that day. */
export function exchangeToday(now: number = Date.now()): Date {
  const there = new Date(now + EXCHANGE_UTC_OFFSET_MS);
  return new Date(there.getUTCFullYear(), there.getUTCMonth(), there.getUTCDate());
}

/** When the exchange's day at `now` began (midnight in Jakarta), in milliseconds since the epoch. */
export function exchangeDayStart(now: number = Date.now()): number {
  const there = new Date(now + EXCHANGE_UTC_OFFSET_MS);
  return Date.UTC(there.getUTCFullYear(), there.getUTCMonth(), there.getUTCDate()) - EXCHANGE_UTC_OFFSET_MS;
}

/** The day `days` after `day` (before, when negative), at local midnight. */
export const addDays = (day: Date, days: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate() + days);

/** A date's local day as "yyyy-MM-dd". */
export const isoDay = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

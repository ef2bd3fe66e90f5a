// The figures of the Potential Return tab: the account's asset value (stocks at market plus cash)
// day by day or month by month, its cash and share flows, and the growth left once the flows are
// taken out.
import type { PositionRow, SettlementDay } from "../../context/stores/stock_position_store";
import { addDays, isoDay } from "../../libraries/exchange_day";

export interface ReturnRow {
  /** "yyyy-MM-dd". */
  date: string;
  marketValue: number;
  cashAvailable: number;
  change: number;
  deposit: number;
  withdraw: number;
  gainloss: number;
  yield: number;
  pbDepositValue: number;
  pbWithdrawValue: number;
}

export type Period = "Daily" | "Monthly";

export const assetValue = (r: ReturnRow) => r.marketValue + r.cashAvailable;

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** The history to ask for: from the earlier of the first day of the month before the range and 14 days before it. */
export function historyStart(rangeStart: Date): Date {
  const monthBefore = new Date(rangeStart.getFullYear(), rangeStart.getMonth() - 1, 1);
  const twoWeeks = addDays(rangeStart, -14);
  return monthBefore < twoWeeks ? monthBefore : twoWeeks;
}

/** The service's rows, newest first, without today's and without days holding nothing. */
export function historyRows(answer: unknown, today: string): ReturnRow[] {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return [];
  return data
    .filter((r): r is unknown[] => Array.isArray(r))
    .map((r) => ({
      date: String(r[1] ?? "").slice(0, 10),
      marketValue: num(r[3]),
      cashAvailable: num(r[4]),
      change: 0,
      deposit: num(r[5]),
      withdraw: num(r[6]),
      gainloss: num(r[7]),
      yield: 0,
      pbDepositValue: num(r[8]),
      pbWithdrawValue: num(r[9]),
    }))
    .filter((r) => /^\d{4}-\d{2}-\d{2}$/.test(r.date) && r.date !== today && assetValue(r) !== 0)
    .sort((a, b) => b.date.localeCompare(a.date));
}

/** Today's row from the live positions, the cash and today's settlement day. */
export function todayRow(today: string, allocation: readonly PositionRow[], cashBalance: number, settlement: SettlementDay | undefined): ReturnRow {
  const sum = (pick: (r: PositionRow) => number) => allocation.reduce((s, r) => s + num(pick(r)), 0);
  const gain = sum((r) => r.instrQty * (r.latestPrice?.last ?? 0)) - sum((r) => r.instrQty * (r.latestPrice?.prev ?? 0));
  return {
    date: today,
    marketValue: sum((r) => r.eqMkt),
    cashAvailable: num(cashBalance),
    change: gain,
    deposit: num(settlement?.deposit),
    withdraw: num(settlement?.withdraw),
    gainloss: gain,
    yield: 0,
    pbDepositValue: 0,
    pbWithdrawValue: 0,
  };
}

/** Each row's change against the next (older) row and its yield; the oldest row gets neither. */
function withChanges(rows: ReturnRow[]): ReturnRow[] {
  return rows.map((r, i) => {
    if (i === rows.length - 1) return { ...r, change: 0, yield: 0 };
    const base = assetValue(r) - r.gainloss;
    return { ...r, change: assetValue(r) - assetValue(rows[i + 1]), yield: base === 0 ? 0 : r.gainloss / base };
  });
}

export interface PeriodRows {
  /** Newest first. */
  listed: ReturnRow[];
  /** The row the period starts from, before its first day; null without one. */
  beginning: ReturnRow | null;
}

/** The rows of a period (newest first, today's first when it is shown), day by day or month by month. */
export function periodRows(rows: readonly ReturnRow[], rangeStart: Date, period: Period): PeriodRows {
  const start = isoDay(rangeStart);
  let chosen: ReturnRow[];
  if (period === "Daily") {
    const anchor = rows.findIndex((r) => r.date < start);
    chosen = anchor < 0 ? [...rows] : rows.slice(0, anchor + 1);
  } else {
    const months = new Map<string, ReturnRow>();
    for (const r of rows) {
      const key = r.date.slice(0, 7);
      const month = months.get(key);
      if (!month) {
        months.set(key, { ...r });
        continue;
      }
      month.deposit += r.deposit;
      month.withdraw += r.withdraw;
      month.pbDepositValue += r.pbDepositValue;
      month.pbWithdrawValue += r.pbWithdrawValue;
      month.gainloss += r.gainloss;
    }
    chosen = [...months.values()];
  }
  const changed = withChanges(chosen);
  const oldest = changed.at(-1);
  const before = oldest && (period === "Daily" ? oldest.date < start : oldest.date.slice(0, 7) < start.slice(0, 7));
  return before ? { listed: changed.slice(0, -1), beginning: oldest } : { listed: changed, beginning: null };
}

/** The newest asset value less the beginning's, less what came in and plus what went out. */
export function potentialGrowth({ listed, beginning }: PeriodRows): number {
  if (listed.length === 0) return 0;
  const flows = listed.reduce((s, r) => s - r.deposit + r.withdraw, 0);
  return assetValue(listed[0]) - (beginning ? assetValue(beginning) : 0) + flows;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "16 Dec 2026" (daily) or "Dec 2026" (monthly) of "2026-12-16". */
export function rowDate(date: string, period: Period): string {
  const [y, m, d] = date.split("-");
  const month = MONTHS[Number(m) - 1] ?? m;
  return period === "Daily" ? `${d} ${month} ${y}` : `${month} ${y}`;
}

/** The chart's axis label: "16-Dec-2026" (daily) or "Dec 2026" (monthly). */
export const axisDate = (date: string, period: Period) => (period === "Daily" ? rowDate(date, period).replace(/ /g, "-") : rowDate(date, period));

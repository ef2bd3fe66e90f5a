// Realised gain and loss of a period: the total and the sales, today's sales (which the service
// books only at the day's end) first when the period ends today.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { quickRange, SHORT_MONTHS } from "../../components/pickers/date_rules";
import { useAccountInfo } from "../../context/stores/account_info_store";
import { signedInUserName } from "../../context/stores/stock_position_store";
import { addDays, exchangeToday, isoDay } from "../../libraries/exchange_day";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { getGainLossDetail, getGainLossSummary, postRealizeTodayPerstock } from "./api/gain_loss";
import { PeriodControls } from "./period_controls";
import { truncated2 } from "./portfolio_list";

export interface RealisedRow {
  tradeDate: string;
  stockId: string;
  sellLot: number;
  avgBuyPrice: number;
  avgSellPrice: number;
  gainLoss: number;
  pctGainLoss: number;
}

interface TodayAnswer {
  realize?: number;
  portfolio?: Array<{ stock?: string; avg_buy?: number; avg_sell?: number; realized?: number; sell_volume?: number }>;
}

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** Today's sales as rows: those with a selling price. */
export function todaysRows(answer: TodayAnswer, today: string): RealisedRow[] {
  return (answer.portfolio ?? [])
    .filter((p) => num(p.avg_sell) > 0)
    .map((p) => {
      const buy = num(p.avg_buy);
      const sell = num(p.avg_sell);
      return {
        tradeDate: today,
        stockId: String(p.stock ?? ""),
        sellLot: num(p.sell_volume) / 100,
        avgBuyPrice: buy,
        avgSellPrice: sell,
        gainLoss: num(p.realized),
        pctGainLoss: buy > 0 ? ((sell - buy) / buy) * 100 : 0,
      };
    });
}

export const PERIODS = ["1D", "1W", "1M", "3M", "6M", "YTD"] as const;
export type GainLossPeriod = (typeof PERIODS)[number];

/** The days a period button spans, up to the exchange's today. */
export function periodRange(period: GainLossPeriod, today: Date): { from: Date; to: Date } {
  return period === "1D" ? { from: addDays(today, -1), to: today } : quickRange(period, today);
}

const compact = (day: string) => day.replace(/-/g, "");

const MONTH_INDEX: Record<string, number> = Object.fromEntries(SHORT_MONTHS.map((m, i) => [m.toLowerCase(), i]));

/** "dd MMM yyyy" of a trade date written "yyyy-MM-dd", "yyyyMMdd" or "dd-MMM-yyyy"; other text as it is. */
export function tradeDateText(text: string): string {
  const iso = /^(\d{4})-?(\d{2})-?(\d{2})/.exec(text);
  const named = /^(\d{1,2})[- ]([A-Za-z]{3})[- ](\d{4})/.exec(text);
  const [y, m, d] = iso ? [iso[1], Number(iso[2]) - 1, iso[3]] : named ? [named[3], MONTH_INDEX[named[2].toLowerCase()], named[1]] : [];
  if (y === undefined || m === undefined || !(m >= 0 && m < 12)) return text;
  return `${String(d).padStart(2, "0")} ${SHORT_MONTHS[m]} ${y}`;
}

/** Σ gain / Σ (avg buy × lots × 100) in percent, 0 when that is no number. */
export function totalYield(rows: readonly RealisedRow[]): number {
  const gain = rows.reduce((s, r) => s + num(r.gainLoss), 0);
  const bought = rows.reduce((s, r) => s + num(r.avgBuyPrice * r.sellLot * 100), 0);
  const pct = (gain / bought) * 100;
  return Number.isFinite(pct) ? pct : 0;
}

const colour = (n: number) => getColorByDependency(n, 0, { compareWithZero: true });

export interface PeriodProps {
  account: string;
  locked: boolean;
  /** A period button chosen: its label and the days it spans. */
  onPeriodChanged?(period: string, from: Date, to: Date): void;
}

interface Loaded {
  loading: boolean;
  total: number;
  rows: RealisedRow[];
}

export function GainLossTab({ account, locked, onPeriodChanged }: PeriodProps) {
  const today = exchangeToday();
  const todayText = isoDay(today);
  const [period, setPeriod] = useState<GainLossPeriod | null>("1M");
  const [range, setRange] = useState(() => periodRange("1M", today));
  const [state, setState] = useState<Loaded>({ loading: true, total: 0, rows: [] });
  const info = useAccountInfo(account);
  const user = signedInUserName();
  const from = isoDay(range.from);
  const to = isoDay(range.to);

  useEffect(() => {
    let live = true;
    setState((s) => ({ ...s, loading: true }));
    (async () => {
      let todays: RealisedRow[] = [];
      let realize = 0;
      if (to === todayText) {
        try {
          const answer = await postRealizeTodayPerstock<TodayAnswer>(user, account);
          todays = todaysRows(answer ?? {}, todayText);
          realize = num(answer?.realize);
        } catch (e) {
          console.error(e);
        }
      }
      const summary = await getGainLossSummary<{ data?: { performance?: number; totalTrx?: number } | null }>(account, compact(from), compact(to));
      const data = summary?.data;
      let booked: RealisedRow[] = [];
      // Every sale of the range on one page; a range without sales has none to ask for.
      if (data && num(data.totalTrx) > 0) {
        try {
          const detail = await getGainLossDetail<{ data?: RealisedRow[] }>(account, compact(from), compact(to), "1", String(num(data.totalTrx)));
          booked = Array.isArray(detail?.data) ? detail.data : [];
        } catch (e) {
          console.error("Failed invoke get gain loss detail", e);
        }
      }
      if (live) setState({ loading: false, total: num(data?.performance) + realize, rows: [...todays, ...booked] });
    })().catch((e: unknown) => {
      // A failed summary keeps the sales shown before.
      console.error(e);
      if (live) setState((s) => ({ ...s, loading: false }));
    });
    return () => {
      live = false;
    };
  }, [account, from, to, todayText, user]);

  const choose = (p: GainLossPeriod) => {
    const next = periodRange(p, exchangeToday());
    onPeriodChanged?.(p, next.from, next.to);
    setPeriod(p);
    setRange(next);
  };

  const money = (n: number) => (locked ? "**********" : numberWithPlusOrMinusThousandFormat(Math.round(n), "Rp"));
  const columns = useMemo<ColumnDef<RealisedRow>[]>(
    () => [
      { accessorKey: "tradeDate", header: "Date", size: 90, enableSorting: true, cell: ({ row }) => tradeDateText(String(row.tradeDate)) },
      { accessorKey: "stockId", header: "Code", size: 60, enableSorting: true, cell: ({ row }) => (locked ? "****" : <b>{row.stockId}</b>) },
      { accessorKey: "sellLot", header: "Lot", size: 50, enableSorting: true, cell: ({ row }) => (locked ? "****" : toThousandFormat(row.sellLot)) },
      { accessorKey: "avgBuyPrice", header: "Avg. Buy", size: 80, enableSorting: true, cell: ({ row }) => (locked ? "*****" : toThousandFormat(truncated2(row.avgBuyPrice), undefined, true)) },
      {
        accessorKey: "avgSellPrice",
        header: "Avg. Sell",
        size: 75,
        enableSorting: true,
        cell: ({ row }) => toThousandFormat(Math.floor(row.avgSellPrice)),
        footer: () => <b>TOTAL</b>,
      },
      {
        accessorKey: "pctGainLoss",
        header: "Yield (%)",
        size: 75,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: colour(row.pctGainLoss) }}>{numbeWithPercentage(num(row.pctGainLoss), true, true, true)}</span>,
        footer: (list) => {
          const pct = totalYield(list);
          return <span style={{ color: colour(pct) }}>{numbeWithPercentage(pct, true, true, true)}</span>;
        },
      },
      {
        accessorKey: "gainLoss",
        header: "Gain/Loss",
        size: 110,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: colour(row.gainLoss) }}>{money(row.gainLoss)}</span>,
        footer: (list) => {
          const sum = list.reduce((s, r) => s + num(r.gainLoss), 0);
          return <span style={{ color: colour(sum) }}>{money(sum)}</span>;
        },
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [locked],
  );
  return (
    <div className="kp-pf-tab" data-testid="gain-loss-tab">
      <PeriodControls
        name={String(info?.accname ?? "")}
        range={range}
        onRange={(r) => {
          setPeriod(null);
          setRange(r);
        }}
      >
        {PERIODS.map((p) => (
          <button key={p} type="button" className={period === p ? "kp-pf-period kp-pf-period-on" : "kp-pf-period"} onClick={() => choose(p)}>
            {p}
          </button>
        ))}
      </PeriodControls>
      <div className="kp-pr-summary">
        <span className="kp-pf-label">Realized Gain/Loss</span>
        <span style={{ color: colour(state.total) }} data-testid="realised-total">
          {money(state.total)}
        </span>
      </div>
      <div className="kp-pf-list">
        {!state.loading && state.rows.length === 0 ? (
          <div className="kp-pr-locked" data-testid="gain-loss-empty">
            <b>Belum ada Realized Gain/Loss</b>
            <span>Anda belum memiliki realized gain/loss</span>
          </div>
        ) : (
          <Table tableId="stk-portfolio-gain-loss" columns={columns} data={state.rows} rowHeight={24} useFooter isLoading={state.loading} zebraLayout />
        )}
      </div>
    </div>
  );
}

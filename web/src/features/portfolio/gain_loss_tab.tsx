// Realised gain and loss of a period: the total and the sales, today's sales included when the
// period ends today.
import { useEffect, useMemo, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { Table, type ColumnDef } from "../../components/data/table";
import { signedInUserName } from "../../context/stores/stock_position_store";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { rejectionText } from "../../libraries/request_error";
import { getGainLossDetail, getGainLossSummary, postRealizeTodayPerstock } from "./api/gain_loss";
import { addDays, exchangeToday, isoDay } from "../../libraries/exchange_day";

export interface RealisedRow {
  tradeDate: string;
  stockId: string;
  sellLot: number;
  avgBuyPrice: number;
  avgSellPrice: number;
  gainLoss: number;
  pctGainLoss: number;
}

interface Envelope<T> {
  data: T;
}
interface TodayAnswer {
  realize?: number;
  portfolio?: Array<{ stock?: string; avg_buy?: number; avg_sell?: number; realized?: number; sell_volume?: number }>;
}

const PERIODS = [
  ["1W", 7],
  ["1M", 30],
  ["3M", 91],
  ["1Y", 365],
] as const;


/** Today's sales as rows: those with a selling price. */
export function todaysRows(answer: TodayAnswer, today: string): RealisedRow[] {
  return (answer.portfolio ?? [])
    .filter((p) => (p.avg_sell ?? 0) > 0)
    .map((p) => {
      const buy = p.avg_buy ?? 0;
      const sell = p.avg_sell ?? 0;
      return {
        tradeDate: today,
        stockId: String(p.stock ?? ""),
        sellLot: Math.floor((p.sell_volume ?? 0) / 100),
        avgBuyPrice: buy,
        avgSellPrice: sell,
        gainLoss: p.realized ?? 0,
        pctGainLoss: buy > 0 ? ((sell - buy) / buy) * 100 : 0,
      };
    });
}

const colour = (n: number) => getColorByDependency(n, 0, { compareWithZero: true });

export interface PeriodProps {
  account: string;
  locked: boolean;
  /** A period button chosen: its label and the days it spans. */
  onPeriodChanged?(period: string, from: Date, to: Date): void;
}

export function GainLossTab({ account, locked, onPeriodChanged }: PeriodProps) {
  const [days, setDays] = useState<number>(30);
  const [state, setState] = useState<{ loading: boolean; error: string | null; total: number; rows: RealisedRow[] }>({ loading: true, error: null, total: 0, rows: [] });
  useEffect(() => {
    let live = true;
    const to = exchangeToday();
    const from = addDays(to, -days);
    setState((s) => ({ ...s, loading: true, error: null }));
    (async () => {
      const summary = await getGainLossSummary<Envelope<{ performance: number } | null>>(account, isoDay(from), isoDay(to));
      const detail = await getGainLossDetail<Envelope<RealisedRow[]>>(account, isoDay(from), isoDay(to), "1", "100");
      // Today's sales come from the day's own figures when the service has not booked them yet.
      let today: TodayAnswer = {};
      try {
        today = await postRealizeTodayPerstock<TodayAnswer>(signedInUserName(), account);
      } catch (e) {
        console.error(e);
      }
      const booked = detail.data.some((r) => r.tradeDate === isoDay(to));
      const rows = booked ? detail.data : [...todaysRows(today, isoDay(to)), ...detail.data];
      const total = (summary.data?.performance ?? 0) + (booked ? 0 : (today.realize ?? 0));
      if (live) setState({ loading: false, error: null, total, rows });
    })().catch((e: unknown) => live && setState({ loading: false, error: rejectionText(e), total: 0, rows: [] }));
    return () => {
      live = false;
    };
  }, [account, days]);

  const choose = (label: string, n: number) => {
    const to = exchangeToday();
    onPeriodChanged?.(label, addDays(to, -n), to);
    setDays(n);
  };
  const money = (n: number) => (locked ? "********" : numberWithPlusOrMinusThousandFormat(Math.round(n)));
  const columns = useMemo<ColumnDef<RealisedRow>[]>(
    () => [
      { accessorKey: "tradeDate", header: "Date", size: 90, enableSorting: true },
      { accessorKey: "stockId", header: "Code", size: 60, enableSorting: true, cell: ({ row }) => <b>{row.stockId}</b> },
      { accessorKey: "sellLot", header: "Lot", size: 50, enableSorting: true, cell: ({ row }) => (locked ? "****" : toThousandFormat(row.sellLot)) },
      { accessorKey: "avgBuyPrice", header: "Avg. Buy", size: 80, cell: ({ row }) => (locked ? "*****" : toThousandFormat(row.avgBuyPrice, undefined, true)) },
      { accessorKey: "avgSellPrice", header: "Avg. Sell", size: 80, cell: ({ row }) => (locked ? "*****" : toThousandFormat(row.avgSellPrice, undefined, true)) },
      { accessorKey: "gainLoss", header: "Realised G/L", size: 110, enableSorting: true, cell: ({ row }) => <span style={{ color: colour(row.gainLoss) }}>{money(row.gainLoss)}</span> },
      {
        accessorKey: "pctGainLoss",
        header: "% G/L",
        size: 70,
        cell: ({ row }) => <span style={{ color: colour(row.pctGainLoss) }}>{locked ? "****" : numbeWithPercentage(row.pctGainLoss, true, true, true)}</span>,
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [locked],
  );
  // The table redraws a row when its data changes: the mask rides along with each row.
  const shownRows = useMemo(() => state.rows.map((r) => ({ ...r, locked })), [state.rows, locked]);
  return (
    <div className="kp-pf-tab" data-testid="gain-loss-tab">
      <div className="kp-pf-list-header">
        {PERIODS.map(([label, n]) => (
          <button key={label} type="button" className={days === n ? "kp-pf-period kp-pf-period-on" : "kp-pf-period"} onClick={() => choose(label, n)}>
            {label}
          </button>
        ))}
        <span className="kp-pf-today">
          Realised G/L: <span style={{ color: colour(state.total) }} data-testid="realised-total">{money(state.total)}</span>
        </span>
      </div>
      <div className="kp-pf-list">
        <DataStateWrapper loading={state.loading} error={state.error}>
          <Table tableId="stk-portfolio-gain-loss" columns={columns} data={shownRows} rowHeight={24} emptyText="No Realised Gain/Loss" zebraLayout />
        </DataStateWrapper>
      </div>
    </div>
  );
}

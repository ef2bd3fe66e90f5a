// Potential Return: how the account's asset value moved over a period, day by day or month by
// month, with the cash and share flows, and the growth the market gave once the flows are out.
import { useEffect, useMemo, useState } from "react";

import { Icon } from "../../components/common/icons";
import { Tooltip } from "../../components/common/overlays";
import { Chart, type ChartOption } from "../../components/chart/chart";
import { Table, type ColumnDef } from "../../components/data/table";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useAccountInfo } from "../../context/stores/account_info_store";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { signedInUserName, useSettlementScheduleStore, useStockPositionStore } from "../../context/stores/stock_position_store";
import { exchangeToday, isoDay } from "../../libraries/exchange_day";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { emit } from "../../libraries/core";
import { track } from "../../libraries/analytics/analytics";
import { trackPeriod } from "./analytics";
import { getHistoricalReturn } from "./api/histories";
import { PeriodControls } from "./period_controls";
import { assetValue, axisDate, historyRows, historyStart, periodRows, potentialGrowth, rowDate, todayRow, type Period, type ReturnRow } from "./potential_return";

const GROWTH_TIP = "Estimasi kenaikan nilai aset yang murni berasal dari pertumbuhan pasar, di luar pengaruh setoran (deposit) atau penarikan (withdraw) dana maupun saham.";

const sign = (n: number) => getColorByDependency(n, 0, { compareWithZero: true });

function defaultRange(period: Period): { from: string; to: string } {
  const today = exchangeToday();
  const from = period === "Daily" ? new Date(today.getFullYear(), 0, 1) : new Date(today.getFullYear() - 1, today.getMonth(), 1);
  return { from: isoDay(from), to: isoDay(today) };
}

const localDay = (text: string) => {
  const [y, m, d] = text.split("-").map(Number);
  return new Date(y, m - 1, d);
};

function Flow({ cash, shares, labels }: { cash: number; shares: number; labels: [string, string, string, string] }) {
  const total = Math.floor(cash + shares);
  if (shares === 0) return <>{toThousandFormat(total)}</>;
  const tip = (
    <div>
      <b>{labels[0]}</b>
      <div>
        {labels[1]}
        {toThousandFormat(Math.floor(shares))}
      </div>
      {cash !== 0 && (
        <>
          <b>{labels[2]}</b>
          <div>
            {labels[3]}
            {toThousandFormat(Math.floor(cash))}
          </div>
        </>
      )}
    </div>
  );
  return (
    <Tooltip content={tip}>
      <span>
        {toThousandFormat(total)} <Icon name="info" size={10} />
      </span>
    </Tooltip>
  );
}

const IN: [string, string, string, string] = ["PB Saham Masuk", "PB Saham masuk sebesar ", "Deposit dana", "Deposit dana sebesar "];
const OUT: [string, string, string, string] = ["PB Saham Keluar", "PB Saham keluar sebesar ", "Withdraw dana", "Withdraw dana sebesar "];

function chartOption(rows: ReturnRow[], period: Period): ChartOption {
  const points = [...rows].reverse();
  const values = points.map(assetValue);
  const high = values.indexOf(Math.max(...values));
  const low = values.indexOf(Math.min(...values));
  const align = (i: number): "left" | "right" | "center" => (i < points.length * 0.1 ? "left" : i >= points.length * 0.9 ? "right" : "center");
  const mark = (i: number) => ({ name: i === high ? "High" : "Low", coord: [i, values[i]], value: toThousandFormat(Math.ceil(values[i])), label: { align: align(i) } });
  return {
    grid: { left: 56, right: 16, top: 24, bottom: 28 },
    tooltip: {
      trigger: "axis",
      formatter: (p: unknown) => {
        const list = Array.isArray(p) ? (p as Array<{ axisValue: string; seriesName: string; value: number }>) : [];
        return [list[0]?.axisValue ?? "", ...list.map((x) => `${x.seriesName}: Rp. ${toThousandFormat(Math.round(x.value))}`)].join("<br/>");
      },
    },
    xAxis: { type: "category", data: points.map((r) => axisDate(r.date, period)), axisLabel: { color: "#a0a0a0" } },
    yAxis: {
      type: "value",
      scale: true,
      axisLabel: { color: "#a0a0a0", formatter: (v: number) => Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 2 }).format(v) },
      splitLine: { lineStyle: { color: "#2a2a2a" } },
    },
    series: [
      {
        name: "Portfolio",
        type: "line",
        data: values,
        showSymbol: false,
        lineStyle: { color: "#00A807" },
        itemStyle: { color: "#00A807" },
        areaStyle: { color: { type: "linear", x: 0, y: 0, x2: 0, y2: 1, colorStops: [{ offset: 0, color: "rgba(0,168,7,0.4)" }, { offset: 1, color: "rgba(0,168,7,0)" }] } },
        markPoint: values.length > 0 ? { symbolSize: 1, label: { color: "#fff", position: "top" }, data: [mark(high), mark(low)] } : undefined,
      },
    ],
  };
}

export function PotentialReturnTab({ account, locked }: { account: string; locked: boolean }) {
  const [period, setPeriod] = useState<Period>("Daily");
  const [range, setRange] = useState(() => defaultRange("Daily"));
  const [view, setView] = useState<"Table" | "Chart">("Table");
  const [history, setHistory] = useState<{ loading: boolean; rows: ReturnRow[] }>({ loading: true, rows: [] });
  const info = useAccountInfo(account);
  const allocation = useStockPositionStore((s) => s.assetAllocationdata[account]);
  const cash = useCashPositionStore((s) => s.cashPosData[account]?.cashBalance ?? 0);
  const t0 = useSettlementScheduleStore((s) => s.new_settlement_schedule[0]);
  const pinOk = usePinValidationStore((s) => s.pinAuthenticated);
  const today = isoDay(exchangeToday());

  useEffect(() => {
    let live = true;
    setHistory((h) => ({ ...h, loading: true }));
    const query = { userid: signedInUserName(), accno: account, startdate: isoDay(historyStart(localDay(range.from))), enddate: range.to };
    getHistoricalReturn(query).then(
      (answer) => live && setHistory({ loading: false, rows: historyRows(answer, today) }),
      (e: unknown) => {
        // No history: only today's row, if any, is left.
        console.error(e);
        if (live) setHistory({ loading: false, rows: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [account, range.from, range.to, today]);

  const shown = useMemo(() => {
    const rows = range.to === today ? [todayRow(today, allocation ?? [], cash, t0), ...history.rows] : history.rows;
    return periodRows(rows, localDay(range.from), period);
  }, [history.rows, range, today, allocation, cash, t0, period]);
  const growth = potentialGrowth(shown);
  const money = (n: number, signed = false) => (locked ? "********" : signed ? numberWithPlusOrMinusThousandFormat(Math.round(n)) : toThousandFormat(Math.round(n)));

  const choosePeriod = (p: Period) => {
    const next = defaultRange(p);
    trackPeriod("portfolio_potential_return_period_changed", p, localDay(next.from), localDay(next.to));
    setPeriod(p);
    setRange(next);
  };
  const chooseView = (v: "Table" | "Chart") => {
    track("portfolio_potential_return_view_toggled", { View: v });
    setView(v);
  };
  const columns = useMemo<ColumnDef<ReturnRow>[]>(
    () => [
      { id: "no", header: "No", size: 32, cell: ({ rowIndex }) => rowIndex + 1 },
      { accessorKey: "date", header: period === "Daily" ? "Date" : "Month", size: 80, cell: ({ row }) => rowDate(row.date, period) },
      { id: "asset", header: "Asset Value", size: 95, cell: ({ row }) => money(assetValue(row)) },
      { accessorKey: "change", header: "Change(+/-)", size: 90, cell: ({ row }) => <span style={{ color: sign(row.change) }}>{money(row.change, true)}</span>, footer: () => <b>TOTAL</b> },
      {
        accessorKey: "deposit",
        header: "Deposit",
        size: 85,
        cell: ({ row }) => (locked ? "********" : <Flow cash={row.deposit} shares={row.pbDepositValue} labels={IN} />),
        footer: (list) => money(list.reduce((s, r) => s + r.deposit + r.pbDepositValue, 0)),
      },
      {
        accessorKey: "withdraw",
        header: "Withdraw",
        size: 85,
        cell: ({ row }) => (locked ? "********" : <Flow cash={row.withdraw} shares={row.pbWithdrawValue} labels={OUT} />),
        footer: (list) => money(list.reduce((s, r) => s + r.withdraw + r.pbWithdrawValue, 0)),
      },
      { accessorKey: "gainloss", header: "Return", size: 85, cell: ({ row }) => <span style={{ color: sign(row.gainloss) }}>{money(row.gainloss, true)}</span> },
      { accessorKey: "yield", header: "Yield", size: 65, cell: ({ row }) => <span style={{ color: sign(row.yield) }}>{locked ? "****" : numbeWithPercentage(row.yield, false, true, true)}</span> },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [period, locked],
  );
  const beginning = shown.beginning ? assetValue(shown.beginning) : 0;
  const growthPct = beginning === 0 ? 0 : (growth / beginning) * 100;

  return (
    <div className="kp-pf-tab" data-testid="potential-return-tab">
      <PeriodControls
        name={String(info?.accname ?? "")}
        monthly={period === "Monthly"}
        range={{ from: localDay(range.from), to: localDay(range.to) }}
        disabled={history.loading}
        onRange={(r) => setRange({ from: isoDay(r.from), to: isoDay(r.to) })}
      >
        {(["Daily", "Monthly"] as const).map((p) => (
          <button key={p} type="button" className={period === p ? "kp-pf-period kp-pf-period-on" : "kp-pf-period"} disabled={history.loading} onClick={() => choosePeriod(p)}>
            {p}
          </button>
        ))}
      </PeriodControls>
      <div className="kp-pr-summary">
        <Tooltip content={GROWTH_TIP}>
          <span className="kp-pf-label">
            Potential Asset Growth <Icon name="info" size={11} />
          </span>
        </Tooltip>
        <span data-testid="potential-growth" style={{ color: sign(growth) }}>
          {locked ? "********" : info ? `${numberWithPlusOrMinusThousandFormat(Math.round(growth))} (${numbeWithPercentage(growthPct, true, true, true)})` : "0 (0%)"}
        </span>
        <span className="kp-pr-view">
          <span className="kp-pf-label">Potential Asset</span>
          {(["Table", "Chart"] as const).map((v) => (
            <button key={v} type="button" className={view === v ? "kp-pf-period kp-pf-period-on" : "kp-pf-period"} onClick={() => chooseView(v)}>
              {v}
            </button>
          ))}
        </span>
      </div>
      <div className="kp-pf-list">
        {view === "Table" ? (
          <Table tableId="stk-portfolio-potential-return" columns={columns} data={shown.listed} rowHeight={24} useFooter isLoading={history.loading} emptyText="No Data" zebraLayout />
        ) : locked ? (
          <div className="kp-pr-locked">
            <b>Chart Locked</b>
            <button type="button" className="kp-button-orange" disabled={pinOk} onClick={() => void emit("show_pin_form")}>
              Input Pin to Unlock
            </button>
          </div>
        ) : shown.listed.length === 0 ? (
          <div className="kp-pr-locked">No Data</div>
        ) : (
          <Chart option={chartOption(shown.listed, period)} width={740} style={{ height: "100%" }} />
        )}
      </div>
    </div>
  );
}

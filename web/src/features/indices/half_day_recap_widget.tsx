// Half Day Recap: the first session's foreign and domestic activity of the whole market, the net
// foreign buying and selling by stock, and the top brokers, from the broker's recap files.
import { useEffect, useMemo, useState } from "react";

import { CustomBarChart } from "../../components/chart/custom_bar_chart";
import { RefreshButton } from "../../components/common/buttons";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Tooltip } from "../../components/common/overlays";
import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useHalfDayStore, type ActivityFigures } from "../../context/stores/half_day_store";
import type { SortingState } from "../../context/stores/table_state_store";
import { formatAsThousand, formatNumber } from "../../libraries/format";
import { COLOR_PALETTE } from "../../libraries/helpers";
import { foreignRows, netForeignLabel, shareText, topBrokerRows, type ForeignRow, type TopBrokerRow } from "./half_day_recap";
import { dateText } from "./index_format";
import "./indices.css";

const TABS = ["Activity", "Foreign Transaction", "Top Broker"] as const;
type Tab = (typeof TABS)[number];

const thousands = (n: number) => (n < 0 ? "-" : "") + (formatAsThousand(Math.abs(n)) || "0");

function Figures({ title, figures }: { title: string; figures: ActivityFigures }) {
  return (
    <div>
      <div className="kp-recap-section">{title}</div>
      <div className="kp-recap-pair">
        <span>Sell</span>
        <span>Buy</span>
      </div>
      <CustomBarChart FBuyValue={figures.FBuy} FSellValue={-Math.abs(figures.FSell)} DBuyValue={figures.DBuy} DSellValue={-Math.abs(figures.DSell)} />
      <div className="kp-recap-share">
        <span>
          Foreign <b>{shareText(figures.FBuy + figures.FSell, figures.Total)}</b>
        </span>
        <span>
          Domestic <b>{shareText(figures.DBuy + figures.DSell, figures.Total)}</b>
        </span>
      </div>
    </div>
  );
}

function ActivityTab() {
  const activity = useHalfDayStore((s) => s.activity);
  const { value } = activity;
  const buying = value.FChange > 0;
  return (
    <div data-testid="recap-activity">
      <div className="kp-recap-pair">
        <span>
          F Buy <span style={{ color: COLOR_PALETTE[1] }}>{formatNumber(value.FBuy)}</span>
        </span>
        <span>
          F Sell <span style={{ color: COLOR_PALETTE[2] }}>{formatNumber(value.FSell)}</span>
        </span>
      </div>
      <div className="kp-recap-pair">
        <span>{netForeignLabel(value)}</span>
        <span style={{ color: buying ? COLOR_PALETTE[1] : COLOR_PALETTE[2] }} data-testid="recap-net-foreign">
          {formatNumber(Math.abs(value.FChange))}
        </span>
      </div>
      <Figures title="Value (IDR)" figures={value} />
      <Figures title="Volume (Share)" figures={activity.volume} />
    </div>
  );
}

function ForeignTab() {
  const [side, setSide] = useState<"buy" | "sell">("buy");
  const buy = useHalfDayStore((s) => s.foreignDomesticBuy);
  const sell = useHalfDayStore((s) => s.foreignDomesticSell);
  const rows = useMemo(() => foreignRows(side === "buy" ? buy : sell), [side, buy, sell]);
  const columns = useMemo<ColumnDef<ForeignRow>[]>(
    () => [
      { accessorKey: "no", header: "No", size: 40 },
      { accessorKey: "code", header: "Code", size: 70 },
      { accessorKey: "foreignBuy", header: "Foreign Buy", size: 100, cell: ({ row }) => thousands(row.foreignBuy) },
      { accessorKey: "foreignSell", header: "Foreign Sell", size: 100, cell: ({ row }) => thousands(row.foreignSell) },
      {
        accessorKey: "netForeign",
        header: `Net Foreign ${side === "buy" ? "Buy" : "Sell"}`,
        size: 110,
        cell: ({ row }) => <span style={{ color: side === "buy" ? COLOR_PALETTE[1] : COLOR_PALETTE[2] }}>{thousands(row.netForeign)}</span>,
      },
    ],
    [side],
  );
  return (
    <div data-testid="recap-foreign" style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <div className="kp-recap-toggle" role="group">
        <button type="button" aria-pressed={side === "buy"} onClick={() => setSide("buy")}>
          Net Buy
        </button>
        <button type="button" aria-pressed={side === "sell"} onClick={() => setSide("sell")}>
          Net Sell
        </button>
      </div>
      <div className="kp-recap-section" style={{ marginTop: 0 }}>
        Volume (Shares) - All Market
      </div>
      <div style={{ flex: 1, minHeight: 120 }}>
        <Table columns={columns} data={rows} rowId="code" />
      </div>
    </div>
  );
}

function TopBrokerTab() {
  const raw = useHalfDayStore((s) => s.topBroker);
  const rows = useMemo(() => topBrokerRows(raw), [raw]);
  const [sorting, setSorting] = useState<SortingState>([{ id: "value", desc: true }]);
  const columns = useMemo<ColumnDef<TopBrokerRow>[]>(
    () => [
      { accessorKey: "no", header: "No", size: 40, enableSorting: true },
      {
        accessorKey: "code",
        header: "Code",
        size: 70,
        enableSorting: true,
        cell: ({ row }) => (
          <Tooltip content={`${row.name} (${row.status.toUpperCase()})`}>
            <span>{row.code}</span>
          </Tooltip>
        ),
      },
      { accessorKey: "value", header: "Value", size: 90, enableSorting: true, cell: ({ row }) => formatNumber(Math.trunc(row.value)) },
      { accessorKey: "volume", header: "Volume", size: 90, enableSorting: true, cell: ({ row }) => formatNumber(Math.trunc(row.volume)) },
      { accessorKey: "frequency", header: "Frequency", size: 90, enableSorting: true, cell: ({ row }) => thousands(row.frequency) },
    ],
    [],
  );
  return (
    <div data-testid="recap-top-broker" style={{ height: "100%" }}>
      <Table columns={columns} data={rows} rowId="code" sorting={sorting} setSorting={setSorting} sortDescFirst />
    </div>
  );
}

export default function HalfDayRecapWidget({ record }: WidgetComponentProps) {
  const [tab, setTab] = useState<Tab>("Activity");
  const lastUpdate = useHalfDayStore((s) => s.lastUpdate);
  useEffect(() => useHalfDayStore.getState().fetchDataHalfDay(), []);
  const date = dateText(lastUpdate === null ? new Date() : new Date(lastUpdate));
  return (
    <Widget
      id={record.id}
      title={`Half Day Recap (Session 1: ${date})`}
      width={record.width || 450}
      height={record.height || 450}
      minWidth={300}
      minHeight={200}
      customHeaderRight={<RefreshButton onClick={() => useHalfDayStore.getState().fetchDataHalfDay()} />}
    >
      <div className="kp-recap" data-testid="half-day-recap">
        <div role="tablist" style={{ display: "flex", borderBottom: "1px solid #2c2c2c" }}>
          {TABS.map((t) => (
            <TabCustom_default key={t} selected={tab === t} onClick={() => setTab(t)}>
              {t}
            </TabCustom_default>
          ))}
        </div>
        <div className="kp-recap-body">
          {tab === "Activity" && <ActivityTab />}
          {tab === "Foreign Transaction" && <ForeignTab />}
          {tab === "Top Broker" && <TopBrokerTab />}
        </div>
      </div>
    </Widget>
  );
}

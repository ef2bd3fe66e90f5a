// The Top Broker widget: the market's brokers ranked by traded value over a range, for the
// signed-in user's account; a click on a broker opens its activity.
import { useEffect, useMemo, useState } from "react";

import { Tooltip } from "../../components/common/overlays";
import { Table, type ColumnDef } from "../../components/data/table";
import { PickList, type PickOption } from "../../components/forms/pick_list";
import { addMonths, startOfDay, type DateRange } from "../../components/pickers/date_rules";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useAccountStore, useLoginStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getHistoryTopBroker } from "../../libraries/commands.generated";
import { formatNumber } from "../../libraries/format";
import { compactDate, lastMarketDate } from "../../libraries/last_market_date";
import { brokerColour, topBrokerRows, type NumberedRow, type TopBrokerRow } from "./broker_rules";
import "./brokers.css";

const TRADES: PickOption[] = [
  { value: "4", label: "All" },
  { value: "1", label: "Regular" },
  { value: "2", label: "Tunai" },
  { value: "3", label: "Nego" },
];

function openActivity(row: TopBrokerRow) {
  updateActiveWidget({
    id: "stk-broker-activity",
    replace: true,
    origin: "stk-top-broker",
    data: { selectedBroker: { label: [row.code, row.name, row.type].join("|"), value: row.code } },
  });
}

const COLUMNS: ColumnDef<TopBrokerRow & { no: number }>[] = [
  { id: "no", accessorKey: "no", header: "No", size: 30, enableSorting: false },
  {
    enableSorting: true,
    accessorKey: "code",
    header: "Code",
    size: 42,
    cell: ({ row }) => (
      <span className="kp-broker-code" style={{ color: brokerColour(row.type) }} onClick={() => openActivity(row)}>
        {row.code}
      </span>
    ),
  },
  {
    enableSorting: true,
    accessorKey: "name",
    header: "Sekuritas",
    size: 130,
    cell: ({ row }) => (
      <Tooltip content={`${row.name} (${row.type})`}>
        <span className="kp-broker-code" style={{ fontWeight: 400 }} onClick={() => openActivity(row)}>
          {row.name}
        </span>
      </Tooltip>
    ),
  },
  { enableSorting: true, accessorKey: "totalValue", header: "T.Val", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "net", header: "N.Val", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "buy", header: "B.Val", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "sell", header: "S.Val", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "totalVolume", header: "T.Vol", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "totalFreq", header: "T.Freq", size: 60, cell: ({ value }) => formatNumber(Number(value)) },
];

// The menu's entry is narrower than the table: a frame never resized opens at the table's width.
const ENTRY_WIDTH = 380;
const TABLE_WIDTH = 620;

export default function TopBrokerWidget({ record }: WidgetComponentProps) {
  const today = useMemo(() => startOfDay(new Date()), []);
  const userid = useLoginStore((s) => s.userid);
  const account = useAccountStore((s) => s.currentUserId);
  const [trade, setTrade] = useState("4");
  const [range, setRange] = useState<DateRange>(() => {
    const yesterday = new Date(today.getTime() - 86_400_000);
    return { from: yesterday, to: yesterday };
  });
  const [rows, setRows] = useState<TopBrokerRow[]>([]);
  useEffect(() => {
    if (record.width === ENTRY_WIDTH) useWidgetStore.getState().updateWidget(record.id, { width: TABLE_WIDTH });
  }, [record.id, record.width]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    let live = true;
    void lastMarketDate().then((d) => live && d && setRange({ from: d, to: d }));
    return () => {
      live = false;
    };
  }, []);

  const key = `${trade}:${compactDate(range.from)}:${range.to ? compactDate(range.to) : ""}:${account}`;
  useEffect(() => {
    if (!range.to) return;
    let live = true;
    setLoading(true);
    getHistoryTopBroker<{ data?: NumberedRow[] }>(userid, account, compactDate(range.from), compactDate(range.to), trade).then(
      (answer) => {
        if (!live) return;
        setRows(topBrokerRows(answer?.data));
        setLoading(false);
      },
      (e: unknown) => {
        console.error("get_history_top_broker", e);
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const numbered = useMemo(() => rows.map((r, i) => ({ ...r, no: i + 1 })), [rows]);
  return (
    <Widget id={record.id} title="Top Broker" width={record.width} height={record.height}>
      <div className="kp-brokers" data-testid="top-broker">
        <div className="kp-brokers-bar">
          <label>
            Trade
            <PickList label="Trade" options={TRADES} value={trade} onChange={setTrade} />
          </label>
          <label>
            Date
            <PastRangePicker value={range.to ? { from: range.from, to: range.to } : null} earliest={addMonths(today, -12)} onRange={setRange} />
          </label>
        </div>
        <div className="kp-brokers-table">
          <Table columns={COLUMNS} data={numbered} rowHeight={22} columnPinning={{ left: ["no", "code"] }} sortDescFirst isLoading={loading} fillEmpty emptyText="No Data" />
        </div>
      </div>
    </Widget>
  );
}

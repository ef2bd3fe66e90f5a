// The Top Broker widget: the market's brokers ranked by traded value over a range, for the
// signed-in user's account; a click on a broker opens its activity.
import { useEffect, useMemo, useState } from "react";

import { Tooltip } from "../../components/common/overlays";
import { Table, type ColumnDef } from "../../components/data/table";
import { PickList, type PickOption } from "../../components/forms/pick_list";
import { addMonths, startOfDay, type DateRange } from "../../components/pickers/date_rules";
import { DayDatePicker } from "../../components/pickers/day_date_picker";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useAccountStore, useLoginStore } from "../../context/auth/auth_stores";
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
  { id: "no", accessorKey: "no", header: "No", size: 36, enableSorting: false },
  {
    enableSorting: true,
    accessorKey: "code",
    header: "Code",
    size: 50,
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
    size: 150,
    cell: ({ row }) => (
      <Tooltip content={`${row.name} (${row.type})`}>
        <span className="kp-broker-code" style={{ fontWeight: 400 }} onClick={() => openActivity(row)}>
          {row.name}
        </span>
      </Tooltip>
    ),
  },
  { enableSorting: true, accessorKey: "totalValue", header: "T.Val", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "net", header: "N.Val", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "buy", header: "B.Val", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "sell", header: "S.Val", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "totalVolume", header: "T.Vol", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
  { enableSorting: true, accessorKey: "totalFreq", header: "T.Freq", size: 70, cell: ({ value }) => formatNumber(Number(value)) },
];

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
            <DayDatePicker
              mode="range"
              value={range}
              currentMonth={addMonths(today, -1)}
              disabledDay={{ after: today, before: addMonths(today, -12) }}
              inputProps={{ "aria-label": "Date", style: { width: 170 } }}
              onChange={(v) => {
                const r = v as DateRange;
                if (r.from && r.to) setRange({ from: r.from, to: r.to });
              }}
            />
          </label>
        </div>
        <div className="kp-brokers-table">
          <Table columns={COLUMNS} data={numbered} rowHeight={22} columnPinning={{ left: ["no", "code"] }} sortDescFirst isLoading={loading} fillEmpty emptyText="No Data" />
        </div>
      </div>
    </Widget>
  );
}

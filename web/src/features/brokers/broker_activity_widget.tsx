// The Broker Activity widget: which stocks one broker bought and which it sold over a range. The
// broker summary and the top broker open it with their broker and filters.
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";

import { Table, type ColumnDef } from "../../components/data/table";
import { PickList } from "../../components/forms/pick_list";
import { startOfDay } from "../../components/pickers/date_rules";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useBrokerStore, type Broker } from "../../context/stores/broker_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getBrokerActivity } from "../../libraries/commands.generated";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { compactDate } from "../../libraries/last_market_date";
import { rejectionText } from "../../libraries/request_error";
import { brokerColour, pairRows, type PairedRow } from "./broker_rules";
import { SideFilterBar, useLastDateRange } from "./filter_bar";
import "./brokers.css";

interface ActivitySide {
  stock: string;
  lot: number;
  avg: number;
  val: number;
}

interface ActivityFilters {
  broker: string;
  isNet: boolean;
  category: string;
  trade: string;
  from: Date | null;
  to: Date | null;
}

/** A date as the opener gave it: a Date, an ISO or "yyyyMMdd" text; null for none. */
function dateOf(v: unknown): Date | null {
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? null : startOfDay(v);
  if (typeof v !== "string" || !v) return null;
  const compact = /^(\d{4})(\d{2})(\d{2})$/.exec(v);
  const d = compact ? new Date(Number(compact[1]), Number(compact[2]) - 1, Number(compact[3])) : new Date(v);
  return Number.isNaN(d.getTime()) ? null : startOfDay(d);
}

/** The broker of the item data: a bare code, or an option {value}. */
const brokerOf = (v: unknown) => (typeof v === "string" ? v : v && typeof v === "object" && "value" in v ? String((v as { value: unknown }).value ?? "") : "");

/** The filters an item data holds (saved, or handed over by another widget). */
export function activityFilters(data: unknown): ActivityFilters {
  const d = (data ?? {}) as Record<string, unknown>;
  const range = (d.dateRange ?? {}) as Record<string, unknown>;
  return {
    broker: brokerOf(d.selectedBroker),
    isNet: typeof d.isNet === "boolean" ? d.isNet : true,
    category: typeof d.selectedCategory === "string" ? d.selectedCategory : "A",
    trade: typeof d.selectedTradeType === "string" ? d.selectedTradeType : "A",
    from: dateOf(range.from),
    to: dateOf(range.to),
  };
}

const brokerOptions = (brokers: readonly Broker[]) =>
  [...brokers].sort((a, b) => a.code.localeCompare(b.code)).map((b) => ({ value: b.code, label: `${b.code} - ${b.name} (${b.type})` }));

type Row = PairedRow<ActivitySide>;

function columns(): ColumnDef<Row>[] {
  const stock = (v: unknown) =>
    v ? (
      <span className="kp-broker-code" onClick={() => updateActiveWidget({ id: "stk-stock-detail", data: { selectedStock: { value: String(v) } }, replace: true, origin: "stk-broker-activity" })}>
        {String(v)}
      </span>
    ) : (
      ""
    );
  const short = (v: unknown) => (v === undefined || v === null ? "" : formatNumber(Number(v)));
  const avg = (v: unknown) => (v === undefined || v === null ? "" : toThousandFormat(Math.round(Number(v))));
  const side = (key: "buy" | "sell", word: "Buy" | "Sell"): ColumnDef<Row>[] => [
    { id: `${key}.stock`, accessorKey: `${key}.stock`, header: `Code ${word}`, size: 80, cell: ({ value }) => stock(value) },
    { id: `${key}.val`, accessorKey: `${key}.val`, header: `${word} Value`, size: 90, cell: ({ value }) => short(value) },
    { id: `${key}.lot`, accessorKey: `${key}.lot`, header: `${word} Lot`, size: 80, cell: ({ value }) => short(value) },
    { id: `${key}.avg`, accessorKey: `${key}.avg`, header: `${word} Avg`, size: 80, cell: ({ value }) => avg(value) },
  ];
  return [{ id: "no", accessorKey: "no", header: "No", size: 36, enableSorting: false }, ...side("buy", "Buy"), ...side("sell", "Sell")];
}

export default function BrokerActivityWidget({ record }: WidgetComponentProps) {
  const brokers = useBrokerStore((s) => s.data);
  const handed = JSON.stringify(record.item_data ?? null);
  const [filters, setFilters] = useState<ActivityFilters>(() => activityFilters(record.item_data));
  const [rows, setRows] = useState<Row[]>([]);
  const [loading, setLoading] = useState(false);

  // Data handed over by another widget refills the filters; missing dates become the last market date.
  useEffect(() => {
    const next = activityFilters(JSON.parse(handed));
    setFilters((f) => (JSON.stringify({ ...next, from: next.from ?? f.from, to: next.to ?? f.to }) === JSON.stringify(f) ? f : { ...next, from: next.from ?? f.from, to: next.to ?? f.to }));
  }, [handed]);

  const lastDate = useLastDateRange(setFilters);

  const key = JSON.stringify(filters);
  useEffect(() => {
    const f = JSON.parse(key) as ActivityFilters;
    if (!f.broker || !f.from || !f.to) return;
    const from = new Date(f.from);
    const to = new Date(f.to);
    const data = {
      isNet: f.isNet,
      selectedBroker: f.broker,
      selectedTradeType: f.trade,
      selectedCategory: f.category,
      dateRange: { from: from.toISOString(), to: to.toISOString() },
    };
    if (JSON.stringify(data) !== handed) useWidgetStore.getState().updateItemData(data, record.id);
    let live = true;
    setLoading(true);
    getBrokerActivity<{ data?: { buyer?: ActivitySide[]; seller?: ActivitySide[] } | null }>(String(f.isNet), f.broker, compactDate(from), compactDate(to), f.category, f.trade).then(
      (answer) => {
        if (!live) return;
        setRows(pairRows(answer?.data?.buyer ?? [], answer?.data?.seller ?? []));
        setLoading(false);
      },
      (e: unknown) => {
        if (!live) return;
        toast.error(rejectionText(e));
        setRows([]);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
    // Saved data is compared by value; the record's id stays.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const options = useMemo(() => brokerOptions(brokers), [brokers]);
  const defs = useMemo(() => columns(), []);
  const chosen = brokers.find((b) => b.code === filters.broker);

  return (
    <Widget id={record.id} title="Broker Activity" width={record.width} height={record.height}>
      <div className="kp-brokers" data-testid="broker-activity" data-broker={filters.broker}>
        <SideFilterBar value={filters} lastDate={lastDate} onChange={(patch) => setFilters((f) => ({ ...f, ...patch }))}>
          <label>
            Broker
            <PickList label="Broker" options={options} value={filters.broker} placeholder="Broker" onChange={(broker) => setFilters((f) => ({ ...f, broker }))} />
          </label>
          {chosen && (
            <span>
              <b style={{ color: brokerColour(chosen.type) }}>{chosen.code}</b> - {chosen.name}
            </span>
          )}
        </SideFilterBar>
        <div className="kp-brokers-table">
          <Table columns={defs} data={rows} rowHeight={22} isLoading={loading} fillEmpty emptyText="No Data" />
        </div>
      </div>
    </Widget>
  );
}

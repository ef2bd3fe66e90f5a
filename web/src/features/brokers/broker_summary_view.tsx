// The broker summary of one stock over a date range: the buying brokers beside the selling ones,
// with lot, value, frequency and average price, and the range's totals. The widget draws it under
// its stock search; the stock detail draws it alone (numbers in full).
import { useEffect, useMemo, useState } from "react";

import { Tooltip } from "../../components/common/overlays";
import { Table, type ColumnDef } from "../../components/data/table";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useBrokerStore } from "../../context/stores/broker_store";
import type { SortingState } from "../../context/stores/table_state_store";
import { getBrokerSummary } from "../../libraries/commands.generated";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { compactDate } from "../../libraries/last_market_date";
import { brokerColour, pairRows, sideSort, sortSides, type PairedRow } from "./broker_rules";
import { SideFilterBar, useLastDateRange } from "./filter_bar";
import "./brokers.css";

export interface SummarySide {
  broker: string;
  lot: number;
  value: number;
  freq?: number | null;
  avg: number;
}

export interface SummaryData {
  totalValue: number;
  foreignValue: number;
  totalLot: number;
  average: number;
  buyer: SummarySide[];
  seller: SummarySide[];
}

const EMPTY: SummaryData = { totalValue: 0, foreignValue: 0, totalLot: 0, average: 0, buyer: [], seller: [] };

/** The filters a summary is asked with; dates null until the last market date is known. */
export interface SummaryFilters {
  isNet: boolean;
  category: string;
  trade: string;
  from: Date | null;
  to: Date | null;
}

export const DEFAULT_SUMMARY_FILTERS: SummaryFilters = { isNet: true, category: "A", trade: "A", from: null, to: null };

/** The rankings of a range, or the empty answer when the call fails (logged). */
export async function loadSummary(stockCode: string, f: SummaryFilters): Promise<SummaryData> {
  if (!f.from || !f.to) return EMPTY;
  try {
    const answer = await getBrokerSummary<{ data?: Partial<SummaryData> | null }>(f.isNet ? "nett" : "summary", stockCode, compactDate(f.from), compactDate(f.to), f.category, f.trade);
    const d = answer?.data;
    return d ? { ...EMPTY, ...d, buyer: d.buyer ?? [], seller: d.seller ?? [] } : EMPTY;
  } catch (e) {
    console.error("get_broker_summary", e);
    return EMPTY;
  }
}

type Row = PairedRow<SummarySide>;

function BrokerCode({ code, filters }: { code: string; filters: SummaryFilters }) {
  const broker = useBrokerStore((s) => s.data.find((b) => b.code === code));
  const open = () =>
    updateActiveWidget({
      id: "stk-broker-activity",
      replace: true,
      origin: "stk-broker-summary",
      data: {
        isNet: filters.isNet,
        selectedBroker: code,
        selectedCategory: filters.category,
        selectedTradeType: filters.trade,
        dateRange: { from: filters.from, to: filters.to },
      },
    });
  const text = (
    <span className="kp-broker-code" style={{ color: brokerColour(broker?.type ?? "LOCAL") }} onClick={open}>
      {code}
    </span>
  );
  return broker ? <Tooltip content={`${broker.name} (${broker.type})`}>{text}</Tooltip> : text;
}

// A value in full reaches the hundreds of billions ("123.456.789.000"), wider than the short form's column.
const VALUE_IN_FULL_SIZE = 104;

function columns(full: boolean, filters: SummaryFilters): ColumnDef<Row>[] {
  // The short form carries the whole number as its tooltip.
  const value = (v: unknown) =>
    v === undefined || v === null ? "" : full ? toThousandFormat(Number(v)) : <span title={toThousandFormat(Number(v))}>{formatNumber(Number(v))}</span>;
  const whole = (v: unknown) => (v === undefined || v === null ? "" : toThousandFormat(Math.round(Number(v))));
  const side = (key: "buy" | "sell", word: "Buy" | "Sell"): ColumnDef<Row>[] => [
    { enableSorting: true, id: `${key}.broker`, accessorKey: `${key}.broker`, header: `Broker ${word}`, size: 62, cell: ({ value: v }) => (v ? <BrokerCode code={String(v)} filters={filters} /> : "") },
    { enableSorting: true, id: `${key}.lot`, accessorKey: `${key}.lot`, header: `Lot ${word}`, size: 56, cell: ({ value: v }) => value(v) },
    { enableSorting: true, id: `${key}.value`, accessorKey: `${key}.value`, header: `Value ${word}`, size: full ? VALUE_IN_FULL_SIZE : 72, cell: ({ value: v }) => value(v) },
    { enableSorting: true, id: `${key}.freq`, accessorKey: `${key}.freq`, header: `Freq ${word}`, size: 54, cell: ({ value: v }) => whole(v) },
    { enableSorting: true, id: `${key}.avg`, accessorKey: `${key}.avg`, header: `Avg ${word}`, size: 60, cell: ({ value: v }) => whole(v) },
  ];
  return [{ id: "no", accessorKey: "no", header: "No", size: 32, enableSorting: false }, ...side("buy", "Buy"), ...side("sell", "Sell")];
}

export interface BrokerSummaryViewProps {
  stockCode: string;
  /** Whole numbers instead of the short form (the stock detail's tab). */
  full?: boolean;
  /** The filters to start with (a widget's saved ones). */
  initial?: Partial<SummaryFilters>;
  /** Every change of the filters, once the dates are known. */
  onFilters?: (filters: SummaryFilters) => void;
}

export function BrokerSummaryView({ stockCode, full = true, initial, onFilters }: BrokerSummaryViewProps) {
  const [filters, setFilters] = useState<SummaryFilters>({ ...DEFAULT_SUMMARY_FILTERS, ...initial });
  const [data, setData] = useState<SummaryData>(EMPTY);
  const [loading, setLoading] = useState(false);
  const [sorting, setSorting] = useState<SortingState>([]);

  const lastDate = useLastDateRange(setFilters);

  const key = JSON.stringify({ stockCode, ...filters });
  useEffect(() => {
    if (!stockCode || !filters.from || !filters.to) return;
    let live = true;
    setLoading(true);
    void loadSummary(stockCode, filters).then((d) => {
      if (!live) return;
      setData(d);
      setLoading(false);
    });
    onFilters?.(filters);
    return () => {
      live = false;
    };
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const sorted = useMemo(() => sortSides(data.buyer, data.seller, sideSort<SummarySide>(sorting)), [data, sorting]);
  const rows = useMemo(() => pairRows(sorted.buyer, sorted.seller), [sorted]);
  const defs = useMemo(() => columns(full, filters), [full, filters]);
  const short = (n: number) => (full ? toThousandFormat(Math.round(n)) : formatNumber(n));

  return (
    <div className="kp-brokers" data-testid="broker-summary" data-stock={stockCode}>
      <SideFilterBar value={filters} lastDate={lastDate} onChange={(patch) => setFilters((f) => ({ ...f, ...patch }))} />
      <div className="kp-brokers-table">
        <Table columns={defs} data={rows} rowHeight={22} manualSorting sorting={sorting} setSorting={setSorting} sortDescFirst isLoading={loading} fillEmpty emptyText="No Data" />
      </div>
      <div className="kp-brokers-footer" data-testid="broker-summary-totals">
        <span>
          Total Val : <b data-testid="total-value" title={toThousandFormat(Math.round(data.totalValue))}>{short(data.totalValue)}</b>
        </span>
        <span>
          Foreign NVal : <b data-testid="foreign-value" title={toThousandFormat(Math.round(data.foreignValue))}>{short(data.foreignValue)}</b>
        </span>
        <span>
          Total Lot : <b data-testid="total-lot" title={toThousandFormat(Math.round(data.totalLot))}>{short(data.totalLot)}</b>
        </span>
        <span>
          Average : <b data-testid="average">{toThousandFormat(Math.round(data.average))}</b>
        </span>
      </div>
    </div>
  );
}

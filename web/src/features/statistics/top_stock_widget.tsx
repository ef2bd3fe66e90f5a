// Top Stock: the 50 stocks most bought beside the 50 most sold over a range, by investor type and
// board, net or gross; the filters are kept in the widget's item data after every load.
import { useEffect, useMemo, useRef, useState } from "react";

import { RefreshButton } from "../../components/common/buttons";
import { Table, type ColumnDef } from "../../components/data/table";
import { Checkbox } from "../../components/forms/controls";
import { PickList } from "../../components/forms/pick_list";
import { startOfDay } from "../../components/pickers/date_rules";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getTopStock } from "../../libraries/commands.generated";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { compactDate, lastMarketDate, parseCompactDate } from "../../libraries/last_market_date";
import { TOP_INVESTORS, TOP_TRADES, topStockRows, type NumberedRow, type TopStockRow } from "./top_stock_rules";
import "./statistics.css";

interface TopStockItemData {
  isNet?: boolean;
  selectedInvestor?: string;
  selectedTradeType?: string;
  dateRange?: { form?: string; to?: string };
}

interface Filters {
  isNet: boolean;
  investor: string;
  trade: string;
  range: { from: Date; to: Date } | null;
}

function savedFilters(data: TopStockItemData | null): Filters {
  const from = parseCompactDate(data?.dateRange?.form);
  const to = parseCompactDate(data?.dateRange?.to);
  return {
    isNet: typeof data?.isNet === "boolean" ? data.isNet : true,
    investor: data?.selectedInvestor || "ALL",
    trade: data?.selectedTradeType || "ALL",
    range: from && to ? { from, to } : null,
  };
}

const openStock = (code: string) => code && code !== "-" && updateActiveWidget({ id: "stk-stock-detail", data: { selectedStock: { value: code } }, replace: true, origin: "stk-top-stock" });

function columns(): ColumnDef<TopStockRow>[] {
  const side = (key: "buy" | "sell", word: "Buy" | "Sell"): ColumnDef<TopStockRow>[] => [
    {
      enableSorting: true, id: `${key}.code`,
      accessorKey: `${key}.code`,
      header: `Code ${word}`,
      size: 70,
      cell: ({ value }) => (
        <span className="kp-stats-code" onClick={() => openStock(String(value))}>
          {String(value)}
        </span>
      ),
    },
    { enableSorting: true, id: `${key}.value`, accessorKey: `${key}.value`, header: `${word} Value`, size: 70, cell: ({ value }) => formatNumber(Math.trunc(Number(value))) },
    { enableSorting: true, id: `${key}.lot`, accessorKey: `${key}.lot`, header: `${word} Lot`, size: 65, cell: ({ value }) => formatNumber(Math.trunc(Number(value))) },
    { enableSorting: true, id: `${key}.freq`, accessorKey: `${key}.freq`, header: `${word} Freq`, size: 65, cell: ({ value }) => formatNumber(Math.trunc(Number(value))) },
    { enableSorting: true, id: `${key}.avg`, accessorKey: `${key}.avg`, header: `${word} Avg`, size: 65, cell: ({ value }) => toThousandFormat(Math.round(Number(value))) },
  ];
  return [{ id: "no", accessorKey: "no", header: "No", size: 36, enableSorting: false }, ...side("buy", "Buy"), ...side("sell", "Sell")];
}

export default function TopStockWidget({ record }: WidgetComponentProps) {
  const today = useMemo(() => startOfDay(new Date()), []);
  const [filters, setFilters] = useState<Filters>(() => savedFilters((record.item_data ?? null) as TopStockItemData | null));
  const [rows, setRows] = useState<TopStockRow[]>([]);
  const [loading, setLoading] = useState(false);
  // The investor and board of the last load that ended (the page's flows wait on it).
  const [loaded, setLoaded] = useState("");
  const running = useRef(false);

  useEffect(() => {
    let live = true;
    void lastMarketDate().then((d) => {
      const day = d ?? today;
      if (live) setFilters((f) => (f.range ? f : { ...f, range: { from: day, to: day } }));
    });
    return () => {
      live = false;
    };
  }, [today]);

  const load = (f: Filters) => {
    if (!f.range || running.current) return;
    running.current = true;
    setLoading(true);
    const from = compactDate(f.range.from);
    const to = compactDate(f.range.to);
    const reptype = f.isNet ? "net" : "gross";
    const ask = (bos: "b" | "s") => getTopStock<{ data?: NumberedRow[] }>("0", "50", f.trade, f.investor, from, to, bos, reptype);
    Promise.all([ask("b"), ask("s")])
      .then(
        ([b, s]) => setRows(topStockRows(b?.data ?? [], s?.data ?? [], f.isNet)),
        (e: unknown) => {
          console.error("get_top_stock", e);
          setRows([]);
        },
      )
      .finally(() => {
        running.current = false;
        setLoading(false);
        setLoaded(`${f.investor}:${f.trade}`);
        const data: TopStockItemData = { isNet: f.isNet, selectedInvestor: f.investor, selectedTradeType: f.trade, dateRange: { form: from, to } };
        useWidgetStore.getState().updateItemData(data, record.id);
      });
  };

  const key = filters.range ? JSON.stringify({ ...filters, range: [compactDate(filters.range.from), compactDate(filters.range.to)] }) : "";
  useEffect(() => {
    if (key) load(filters);
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const defs = useMemo(() => columns(), []);
  return (
    <Widget id={record.id} title="Top Stock" width={record.width} height={record.height} customHeaderRight={<RefreshButton title="Refresh" onClick={() => load(filters)} />}>
      <div className="kp-stats" data-testid="top-stock" data-investor={filters.investor} data-board={filters.trade} data-loaded={loaded}>
        <div className="kp-stats-bar" style={{ padding: "4px 6px", margin: 0 }}>
          <label>
            Investor
            <PickList label="Investor" options={TOP_INVESTORS} value={filters.investor} onChange={(investor) => setFilters((f) => ({ ...f, investor }))} />
          </label>
          <label>
            Trade
            <PickList label="Trade" options={TOP_TRADES} value={filters.trade} onChange={(trade) => setFilters((f) => ({ ...f, trade }))} />
          </label>
          <label>
            Date
            <PastRangePicker value={filters.range} onRange={(range) => setFilters((f) => ({ ...f, range }))} />
          </label>
          <label>
            <Checkbox checked={filters.isNet} onChange={(e) => setFilters((f) => ({ ...f, isNet: e.target.checked }))} />
            Net Buy &amp; Sell
          </label>
        </div>
        <div className="kp-stats-table">
          <Table columns={defs} data={rows} rowHeight={22} sortDescFirst isLoading={loading} fillEmpty emptyText="No Data" />
        </div>
      </div>
    </Widget>
  );
}

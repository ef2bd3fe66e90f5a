// One stock's running trade, newest first: the stock detail and the fast order draw it through the
// "running-trade" panel, each under its own listener name.
import { Table, type ColumnDef } from "../../components/data/table";
import type { SlotProps } from "../../components/widget/slot";
import { addColonEveryTwoCharacters, formatNumber, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { EXTRA_ROWS, type TradeRow } from "./live_trade_rules";
import { useDebounce } from "../../libraries/hooks/use_debounce";
import { ROW_COUNT_DELAY_MS, useStockTrades } from "./stock_trades";
import "./quotes.css";

export const DETAIL_LISTENER = "livetrade_detail";
/** The rows of a list 462 px high. */
export const DETAIL_ROWS = Math.floor(462 / 20);

const BUY = "#00A807";
const SELL = "#E0342B";
const sideColour = (action: string) => (action === "BUY" ? BUY : action === "SELL" ? SELL : undefined);
const signed = (n: number, text: string) => `${n > 0 ? "+" : ""}${text}`;

export function LiveTradeDetail({ stockCode, rowCount = DETAIL_ROWS, isFastOrder = false, listenerName = DETAIL_LISTENER }: SlotProps["running-trade"]) {
  const capacity = useDebounce(Math.max(1, rowCount), ROW_COUNT_DELAY_MS);
  const { rows, loading } = useStockTrades({ stockCode, listenerName, capacity, historyLimit: capacity + EXTRA_ROWS });
  const byChange = (r: TradeRow) => ({ color: getColorByDependency(r.change, 0) });
  const columns: ColumnDef<TradeRow>[] = [
    { id: "time", header: "Time", size: 56, cell: ({ row }) => <span>{addColonEveryTwoCharacters(row.time.replace(/\D/g, ""))}</span> },
    { id: "price", header: "Price", size: 50, cell: ({ row }) => <b style={byChange(row)}>{toThousandFormat(row.price)}</b> },
    ...(isFastOrder
      ? []
      : ([{ id: "change", header: "Chg", size: 44, cell: ({ row }) => <span style={byChange(row)}>{signed(row.change, toThousandFormat(row.change))}</span> }] as ColumnDef<TradeRow>[])),
    {
      id: "changePercent",
      header: "%Chg",
      size: 52,
      cell: ({ row }) => {
        const n = Number(row.changePercent) || 0;
        return <span style={{ color: getColorByDependency(n, 0) }}>{signed(n, `${n.toFixed(2)}%`)}</span>;
      },
    },
    { id: "action", header: "B/S", size: 30, cell: ({ row }) => <b style={{ color: sideColour(row.action) }}>{row.action.toLowerCase()}</b> },
    { id: "lot", header: "Lot", size: 50, cell: ({ row }) => <span style={isFastOrder ? { color: sideColour(row.action) } : byChange(row)}>{toThousandFormat(row.lot)}</span> },
    { id: "value", header: "Val", size: 54, cell: ({ row }) => <span>{formatNumber(row.value)}</span> },
    {
      id: "board",
      header: "Board",
      size: 40,
      cell: ({ row }) => <span style={isFastOrder ? { color: row.board === "NG" ? "#FF8C00" : undefined } : byChange(row)}>{row.board}</span>,
    },
  ];
  return (
    <div className="kp-rt-detail" data-testid="running-trade-detail" data-stock={stockCode}>
      <Table columns={columns} data={rows} rowHeight={20} isLoading={loading && rows.length === 0} emptyText={stockCode ? "No trades yet" : "Choose a stock"} />
    </div>
  );
}

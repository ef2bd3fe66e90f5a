// Order List (today's fund orders, with cancel) and Order History (a chosen range): one-leg and
// switching orders in one table, 20 a page, the next page asked for near the table's end.
import { useEffect, useMemo, useRef, useState, type UIEvent } from "react";
import { toast } from "sonner";

import { useConfirm } from "../../components/common/confirm";
import { Radio } from "../../components/forms/controls";
import { Table, type ColumnDef } from "../../components/data/table";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { addMonths, startOfDay } from "../../components/pickers/date_rules";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import type { SortingState } from "../../context/stores/table_state_store";
import { tell } from "../../libraries/core";
import { toThousandFormat } from "../../libraries/format";
import { FundLogo } from "./fund_parts";
import {
  cancelFundOrder,
  cancelSwitchingOrder,
  combinedOrderRows,
  fundHistoryStore,
  fundOrderStore,
  loadOrderPage,
  mayHaveMore,
  orderDateText,
  orderTimeKey,
  todayRange,
  type ShownOrderRow,
} from "./fund_order_lists";
import { useMutualFundHistoryStore, useMutualFundStore } from "./fund_store";

type Row = ShownOrderRow & { orderTime: string };

const NEAR_END_PX = 100;
const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);
const DEFAULT_SORT: SortingState = [{ id: "orderTime", desc: true }];

const buyButton = (row: Row, origin: string) => (
  <button
    type="button"
    className="kp-fund-mini buy"
    title="Buy"
    onClick={() => setTimeout(() => updateActiveWidget({ id: "mtl-buy-order", data: { product: String(row.prd_code ?? "") }, replace: true, origin }), 50)}
  >
    B
  </button>
);

function orderColumns(): Record<string, ColumnDef<Row>> {
  return {
    orderTime: { accessorKey: "orderTime", header: "Order Time", size: 100, enableSorting: true, cell: ({ row }) => orderDateText(row.cre_dt) },
    type: { accessorKey: "type", header: "Type", size: 80, enableSorting: true, filterSelect: true, enableColumnFilter: true },
    product: {
      accessorKey: "prd_name",
      header: "Product",
      size: 250,
      enableSorting: true,
      cell: ({ row }) => (
        <span className="kp-fund-name">
          <FundLogo url={row.miLogo} />
          <span>{String(row.prd_name ?? "")}</span>
          <small>{String(row.typeDesc ?? "").toLowerCase()}</small>
        </span>
      ),
    },
    status: { accessorKey: "statusText", header: "Status", size: 70, enableSorting: true, filterSelect: true, enableColumnFilter: true },
    docno: { accessorKey: "docno", header: "Order Num", size: 150, enableSorting: true },
    nav: { accessorKey: "nav", header: "NAV", size: 80, enableSorting: true, className: "kp-num", cell: ({ value }) => `Rp.${toThousandFormat(num(value))}` },
    unit: { accessorKey: "unit_val", header: "Unit", size: 80, enableSorting: true, className: "kp-num", cell: ({ value }) => toThousandFormat(num(value), undefined, false, 4) },
    amount: { accessorKey: "amount_val", header: "Amount", size: 100, enableSorting: true, className: "kp-num", cell: ({ value }) => `Rp.${toThousandFormat(num(value))}` },
  };
}

/** The table's rows from the store's lists. */
function useOrderRows(orders: unknown[], pairs: unknown[][]): Row[] {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  return useMemo(() => combinedOrderRows(orders, pairs, funds).map((r) => ({ ...r, orderTime: orderTimeKey(r.cre_dt) })), [orders, pairs, funds]);
}

/** The table of either list, newest first until the user sorts it otherwise. */
function OrderTable(props: { tableId: string; columns: ColumnDef<Row>[]; rows: Row[]; loading: boolean; onScroll(e: UIEvent<HTMLDivElement>): void; pinned?: string[]; virtual?: boolean }) {
  const [sorting, setSorting] = useState<SortingState>(DEFAULT_SORT);
  return (
    <div className="kp-funds-grow">
      <Table
        tableId={props.tableId}
        columns={props.columns}
        data={props.rows}
        rowId="key"
        rowHeight={40}
        sorting={sorting}
        setSorting={setSorting}
        columnPinning={props.pinned ? { left: props.pinned } : undefined}
        emptyText="No Transaction List"
        isLoading={props.loading}
        enableVirtualScroll={props.virtual}
        onScroll={props.onScroll}
      />
    </div>
  );
}

const nearEnd = (e: UIEvent<HTMLDivElement>) => {
  const el = e.currentTarget;
  return el.scrollHeight - el.scrollTop - el.clientHeight <= NEAR_END_PX;
};

export function OrderListWidget({ record }: WidgetComponentProps) {
  return (
    <Widget id={record.id} title="Order List" width={record.width} height={record.height} minWidth={600} minHeight={250}>
      <OrderListBody />
    </Widget>
  );
}

// Inside the frame, whose confirmation service asks before a cancel.
function OrderListBody() {
  const { orderListMF, orderListSwitching, loading } = useMutualFundStore();
  const rows = useOrderRows(orderListMF, orderListSwitching);
  const [page, setPage] = useState(1);
  const confirm = useConfirm();

  useEffect(() => {
    void loadOrderPage(fundOrderStore, page, todayRange());
  }, [page]);

  const cancel = async (row: Row) => {
    const yes = await confirm({ title: "Cancel", message: "Are you sure you want to cancel this transaction?", confirmText: "Yes", cancelText: "No" });
    if (!yes) return;
    if (row.type.toLowerCase().includes("switching")) {
      await cancelSwitchingOrder(useMutualFundStore.getState().orderListSwitching, row.docno);
      setPage(1);
      await loadOrderPage(fundOrderStore, 1, todayRange());
      return;
    }
    await cancelFundOrder(String(row.docno ?? ""));
    setPage(1);
    await loadOrderPage(fundOrderStore, 1, todayRange());
    tell("RefreshCashPos");
  };

  const all = orderColumns();
  const columns: ColumnDef<Row>[] = [
    {
      id: "action",
      header: "Action",
      size: 70,
      cell: ({ row }) => (
        <span className="kp-fund-actions">
          <button type="button" className="kp-fund-mini remove" title="Cancel Order" disabled={row.status !== "N"} onClick={() => void cancel(row)}>
            ✕
          </button>
          {buyButton(row, "mtl-order-list")}
        </span>
      ),
    },
    all.orderTime,
    all.type,
    all.product,
    all.status,
    all.docno,
    all.nav,
    all.unit,
    all.amount,
  ];

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const s = useMutualFundStore.getState();
    if (nearEnd(e) && !s.loading && mayHaveMore(s)) setPage((p) => p + 1);
  };

  return (
    <div className="kp-funds" data-testid="fund-order-list">
      <OrderTable tableId="mtl-order-list-table" columns={columns} rows={rows} loading={loading} onScroll={onScroll} pinned={["action", "orderTime", "type", "product", "status"]} />
    </div>
  );
}

export const HISTORY_PERIODS = [
  { value: "1-day", label: "1 Day", back: (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1) },
  { value: "1-month", label: "1 Month", back: (d: Date) => addMonths(d, -1) },
  { value: "3-month", label: "3 Month", back: (d: Date) => addMonths(d, -3) },
  { value: "6-month", label: "6 Month", back: (d: Date) => addMonths(d, -6) },
] as const;

/** The history's first range: two months and a day ago to yesterday. */
export function firstHistoryRange(now = new Date()): { start: Date; end: Date } {
  const today = startOfDay(now);
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  const start = addMonths(today, -2);
  return { start: new Date(start.getFullYear(), start.getMonth(), start.getDate() - 1), end: yesterday };
}

/** A period of the filter: today minus the period to tomorrow 00:00. */
export function periodRange(value: string, now = new Date()): { start: Date; end: Date } {
  const today = startOfDay(now);
  const period = HISTORY_PERIODS.find((p) => p.value === value) ?? HISTORY_PERIODS[0];
  return { start: period.back(today), end: new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1) };
}

export function OrderHistoryWidget({ record }: WidgetComponentProps) {
  const { orderListMF, orderListSwitching, loading, dateRange, filterList } = useMutualFundHistoryStore();
  const rows = useOrderRows(orderListMF, orderListSwitching);
  const [filterOpen, setFilterOpen] = useState(false);
  const page = useRef(1);
  const period = (filterList as Array<{ name?: string; value?: string }>).find((f) => f.name === "period")?.value;

  const load = (range: { start: Date; end: Date }) => {
    page.current = 1;
    useMutualFundHistoryStore.setState({ dateRange: range });
    void loadOrderPage(fundHistoryStore, 1, range);
  };
  useEffect(() => load(firstHistoryRange()), []);

  const choosePeriod = (value: string) => {
    const others = (useMutualFundHistoryStore.getState().filterList as Array<{ name?: string }>).filter((f) => f.name !== "period");
    useMutualFundHistoryStore.setState({ filterList: [...others, { name: "period", value }] });
    load(periodRange(value));
  };

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const s = useMutualFundHistoryStore.getState();
    if (!nearEnd(e) || s.loading || !mayHaveMore(s)) return;
    page.current += 1;
    loadOrderPage(fundHistoryStore, page.current, s.dateRange).catch(() => toast.error("Error while fetching data"));
  };

  const all = orderColumns();
  const columns: ColumnDef<Row>[] = [
    { id: "action", header: "Action", size: 70, cell: ({ row }) => buyButton(row, "mtl-order-history") },
    all.type,
    all.status,
    all.orderTime,
    all.product,
    all.docno,
    all.nav,
    all.unit,
    all.amount,
  ];

  const yesterday = firstHistoryRange().end;
  const header = (
    <span className="kp-fund-actions">
      <PastRangePicker
        value={{ from: dateRange.start, to: dateRange.end > yesterday ? yesterday : dateRange.end }}
        onRange={({ from, to }) => load({ start: from, end: to })}
      />
      <button type="button" className="kp-fund-button" onClick={() => setFilterOpen((o) => !o)}>
        Filter Period
      </button>
    </span>
  );

  return (
    <Widget id={record.id} title="Order History" width={record.width} height={record.height} minWidth={600} minHeight={250} customHeaderLeft={header}>
      <div className="kp-funds" data-testid="fund-order-history" data-start={dateRange.start.toDateString()}>
        {filterOpen && (
          <div className="kp-fund-filter" role="dialog" aria-label="Filter Period">
            <div className="kp-fund-filter-head">
              <strong>Filter Period</strong>
              <button type="button" aria-label="Close filter" onClick={() => setFilterOpen(false)}>
                ✕
              </button>
            </div>
            <span>by Period</span>
            {HISTORY_PERIODS.map((p) => (
              <Radio
                key={p.value}
                id={`${record.id}-${p.value}`}
                name={`${record.id}-period`}
                label={p.label}
                value={p.value}
                checked={period === p.value}
                disabled={loading}
                onChange={() => choosePeriod(p.value)}
              />
            ))}
          </div>
        )}
        <OrderTable tableId="mtl-order-history-table" columns={columns} rows={rows} loading={loading} onScroll={onScroll} virtual />
      </div>
    </Widget>
  );
}

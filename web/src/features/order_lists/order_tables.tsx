// The tables the order widgets and the order-table panel share: one list's table with its error
// line, and the advanced orders' columns after the action column.
import { Suspense, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { isProvided, Slot, type SlotProps } from "../../components/widget/slot";
import { money, SideCell } from "./order_cells";
import { advancedConditionName, advancedStatusLabel } from "../../libraries/order_status";
import { advancedTime, advancedValidity, byOrderNumber, type AdvancedOrderRow } from "./order_rows";

export const ORDER_ROW_HEIGHT = 22;
export const NO_ORDERS = "No Transaction List";

/** The advanced order columns after the action column, in the order list's order. */
export function advancedColumns<Row extends AdvancedOrderRow>(): ColumnDef<Row>[] {
  return [
    { accessorKey: "stockCode", header: "Code", size: 70 },
    { accessorKey: "buySell", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
    { accessorKey: "status", header: "Status", size: 100, cell: ({ value }) => advancedStatusLabel(value) },
    { accessorKey: "advType", header: "Condition", size: 100, cell: ({ row }) => advancedConditionName(row.buySell, row.advType, row.opr) },
    { accessorKey: "advDesc", header: "Condition Desc", size: 300 },
    { accessorKey: "ordPrice", header: "Price", size: 60, cell: ({ value }) => money(value, true) },
    { accessorKey: "ordQty", header: "Lot", size: 70, cell: ({ value }) => money(Number(value) / 100) },
    { accessorKey: "ordValue", header: "Order Value", size: 130, cell: ({ value }) => money(value) },
    { accessorKey: "validUntil", header: "Validity", size: 90, cell: ({ row }) => advancedValidity(row) },
    { accessorKey: "orderID", header: "Order ID", size: 90 },
    { accessorKey: "orderTime", header: "Time", size: 70, cell: ({ row }) => advancedTime(row) },
  ];
}

/** The order book of a stock beside or over an order widget's tables, as the market feature draws it. */
export function StockBook(props: SlotProps["order-book"] & { testId: string; className: string }) {
  const { testId, className, ...book } = props;
  return (
    <div className={className} data-testid={testId}>
      {isProvided("order-book") ? (
        <Suspense fallback={<div className="kp-book-missing">Loading the order book…</div>}>
          <Slot name="order-book" {...book} />
        </Suspense>
      ) : (
        <div className="kp-book-missing">The order book is not available in this version</div>
      )}
    </div>
  );
}

/** Every column that shows a field sorts by it, unless it says otherwise. */
export const sortable = <Row,>(columns: ColumnDef<Row>[]): ColumnDef<Row>[] =>
  columns.map((c) => (c.accessorKey && c.enableSorting === undefined ? { ...c, enableSorting: true } : c));

/** The column chooser a widget's title bar opens over its table. */
export interface TableView {
  open: boolean;
  close(): void;
}

/** One list's table, latest first by `sortBy` and then by the rows' ids, with the list's load failure above it. */
export function ListTable<Row>(props: {
  id: string;
  columns: ColumnDef<Row>[];
  rows: Row[];
  rowId: string;
  loading: boolean;
  error: string | null;
  pinned: string[];
  sortBy: string;
  tableView?: TableView;
}) {
  const [sorting, setSorting] = useState([{ id: props.sortBy, desc: true }]);
  const { rows, rowId } = props;
  const data = useMemo(() => byOrderNumber(rows, (r) => (r as Record<string, unknown>)[rowId]), [rows, rowId]);
  return (
    <div className="kp-orders-table" data-testid={props.id}>
      {props.error && (
        <div role="alert" className="kp-order-error">
          {props.error}
        </div>
      )}
      <Table
        tableId={props.id}
        columns={sortable(props.columns)}
        data={data}
        rowId={props.rowId}
        rowHeight={ORDER_ROW_HEIGHT}
        sorting={sorting}
        setSorting={setSorting}
        columnPinning={{ left: props.pinned }}
        emptyText={NO_ORDERS}
        isLoading={props.loading}
        isOpenTableView={props.tableView?.open}
        handleCloseTableView={props.tableView?.close}
        fillEmpty
      />
    </div>
  );
}

// Today's basic, advanced or market orders of an account as a table without actions, for the bottom
// tabs of another feature's order forms; a stock code narrows it to that stock.
import { useEffect, useMemo } from "react";

import type { ColumnDef } from "../../components/data/table";
import type { SlotProps } from "../../components/widget/slot";
import { PinLocked } from "../../components/widget/pin_lock";
import { orderColumns, shownOrder, type ShownOrder } from "./order_cells";
import { useAdvanceOrderListStore, useOrderListMarketStore, useOrderListStore } from "./order_list_stores";
import type { AdvancedOrderRow } from "./order_rows";
import { advancedColumns, ListTable } from "./order_tables";

type Props = SlotProps["order-table"];

const ofStock = <R,>(rows: readonly R[], code: (r: R) => string, stockCode?: string) =>
  stockCode ? rows.filter((r) => code(r) === stockCode) : [...rows];

function BasicTable({ accountCode, stockCode }: Props) {
  const { orderList, loading } = useOrderListStore();
  // The whole day at once: a page would cut the list an open Order List has scrolled through.
  useEffect(() => void useOrderListStore.getState().fetchAllOrderList(accountCode), [accountCode]);
  const rows = useMemo(() => ofStock(orderList, (r) => r.stockcode, stockCode).map((r) => shownOrder(r)), [orderList, stockCode]);
  return (
    <ListTable<ShownOrder>
      id="order-panel-basic"
      columns={orderColumns()}
      rows={rows}
      rowId="ordId"
      loading={loading}
      error={null}
      pinned={["stockcode", "buySell", "ostatus"]}
      sortBy="relTime"
    />
  );
}

function AdvancedTable({ accountCode, stockCode }: Props) {
  const { rows, loading, error } = useAdvanceOrderListStore();
  useEffect(() => void useAdvanceOrderListStore.getState().fetch(accountCode), [accountCode]);
  const shown = useMemo(() => ofStock(rows, (r) => r.stockCode, stockCode), [rows, stockCode]);
  const columns: ColumnDef<AdvancedOrderRow>[] = advancedColumns();
  return (
    <ListTable id="order-panel-advanced" columns={columns} rows={shown} rowId="orderID" loading={loading} error={error} pinned={["stockCode", "buySell", "status"]} sortBy="orderTime" />
  );
}

function MarketTable({ accountCode, stockCode }: Props) {
  const { rows, loading, error } = useOrderListMarketStore();
  useEffect(() => void useOrderListMarketStore.getState().fetch(accountCode), [accountCode]);
  const shown = useMemo(() => ofStock(rows, (r) => r.stockcode, stockCode).map((r) => shownOrder(r, true)), [rows, stockCode]);
  return (
    <ListTable<ShownOrder>
      id="order-panel-market"
      columns={orderColumns({ market: true })}
      rows={shown}
      rowId="ordId"
      loading={loading}
      error={error}
      pinned={["stockcode", "buySell", "ostatus"]}
      sortBy="relTime"
    />
  );
}

export default function OrderTablePanel(props: Props) {
  return (
    <PinLocked>
      <div className="kp-orders kp-order-panel" data-testid={`order-table-${props.kind}`}>
        {props.kind === "basic" && <BasicTable {...props} />}
        {props.kind === "advanced" && <AdvancedTable {...props} />}
        {props.kind === "market" && <MarketTable {...props} />}
      </div>
    </PinLocked>
  );
}

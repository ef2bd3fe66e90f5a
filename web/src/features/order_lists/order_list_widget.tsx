// The Order List: the day's basic orders (amend, withdraw one, withdraw several), the advanced,
// split and market orders, and the history of the last two months, for the current account.
import { useCallback, useEffect, useMemo, useRef, useState, type UIEvent } from "react";

import { RefreshButton, ViewButton } from "../../components/common/buttons";
import { useConfirm } from "../../components/common/confirm";
import { Icon } from "../../components/common/icons";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { sortRows } from "../../components/data/table_model";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { DayDatePicker } from "../../components/pickers/day_date_picker";
import type { DateRange } from "../../components/pickers/date_rules";
import { PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { formatAsThousand } from "../../libraries/format";
import { splitOrderStatusLabel } from "../../libraries/order_status";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { withdrawAdvancedOrders, withdrawOrders, withdrawSplitOrder } from "./order_actions";
import { money, ofSide, orderColumns, shownOrder, SideCell, SideFilter, StatusCell, type ShownOrder } from "./order_cells";
import { useAdvanceOrderListStore, useOrderListMarketStore, useOrderListSmartStore, useOrderListStore } from "./order_list_stores";
import {
  byOrderNumber,
  canAmendRow,
  canWithdrawRow,
  dateTimeText,
  rowsOf,
  type AdvancedOrderRow,
  type HistoryOrderRow,
  type OrderRow,
  type SplitOrderRow,
} from "./order_rows";
import { advancedColumns, ListTable, NO_ORDERS, ORDER_ROW_HEIGHT, sortable, type TableView } from "./order_tables";
import { basicPages, historyDefaultRange, inRange, selectionText, shiftSelection } from "./order_list_rules";
import { getOrderListHistoryStock } from "../../libraries/commands.generated";

export const ORDER_LIST_ID = "stk-order-list";
const WITHDRAW_QUESTION = "Are you sure want to withdraw this order?";

type Tab = "Basic" | "Advanced" | "Split" | "Market" | "History";

/** What each tab is drawn with: the account, the widget, and the title bar's column chooser. */
interface TabProps {
  account: string;
  widgetId: string;
  tableView: TableView;
}

/** Near the bottom of a scrolled list: the next page is due. */
const nearBottom = (e: UIEvent<HTMLDivElement>) => {
  const el = e.currentTarget;
  return el.scrollHeight - el.scrollTop - el.clientHeight < 100;
};

// ---------------------------------------------------------------- basic orders

// What a row's buttons depend on beyond the order stands in the row itself: the table draws a row
// again only when its own data change.
type BasicRow = ShownOrder & { multi: boolean; selectable: boolean; sending: boolean };

function BasicOrders({ account, widgetId, tableView }: TabProps) {
  const { orderList, loading, isScrollLoading, isEnd, page } = useOrderListStore();
  const confirm = useConfirm();
  const [side, setSide] = useState("A");
  const [selection, setSelection] = useState<Record<string, boolean>>({});
  const [sending, setSending] = useState(false);
  const [sorting, setSorting] = useState([{ id: "relTime", desc: true }]);
  const lastClicked = useRef<string | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const refresh = useCallback(async () => {
    const pages = basicPages(box.current?.clientHeight ?? 0, ORDER_ROW_HEIGHT);
    const store = useOrderListStore.getState();
    for (let p = 1; p <= pages; p++) await store.fetchOrderList(account, p);
  }, [account]);

  useEffect(() => {
    useOrderListStore.getState().reset();
    setSelection({});
    void refresh();
  }, [refresh]);

  const rows = useMemo(() => byOrderNumber(ofSide(orderList, side), (o) => o.ordId).map((o) => shownOrder(o)), [orderList, side]);
  // The selection keeps only orders that can still be withdrawn, and never a row the list no longer holds.
  useEffect(() => {
    setSelection((s) => {
      const keep = Object.fromEntries(Object.keys(s).filter((id) => orderList.some((o) => o.ordId === id && canWithdrawRow(o))).map((id) => [id, true]));
      return Object.keys(keep).length === Object.keys(s).length ? s : keep;
    });
  }, [orderList]);

  const selected = orderList.filter((o) => selection[o.ordId] && canWithdrawRow(o));
  const multi = selected.length > 1;
  const shown: BasicRow[] = rows.map((r) => ({ ...r, multi, selectable: canWithdrawRow(r), sending }));
  // A shift-click spans the rows as drawn, in the table's sort.
  const rowsNow = useRef<ShownOrder[]>(rows);
  const selectable = rows.filter(canWithdrawRow);
  const allOn = selectable.length > 0 && selectable.every((r) => selection[r.ordId]);

  function toggle(id: string, on: boolean, shift: boolean) {
    setSelection((s) => shiftSelection(s, rowsNow.current, lastClicked.current, id, on, shift));
    lastClicked.current = id;
  }

  async function withdraw(targets: readonly OrderRow[]) {
    setSending(true);
    try {
      await withdrawOrders(
        account,
        targets.map((o) => ({ orderID: o.ordId, oldCliOrderRef: o.clOrdreff, stockCode: o.stockcode })),
      );
    } finally {
      setSending(false);
    }
  }

  async function submitBulk() {
    // The orders as they stand now, by their ids: a refresh in between never swaps in another order.
    const targets = orderList.filter((o) => selection[o.ordId] && canWithdrawRow(o));
    if (targets.length === 0) return;
    if (asksConfirmation("withdraw")) {
      const codes = (s: string) => [...new Set(targets.filter((t) => t.buySell === s).map((t) => t.stockcode))].join(", ") || "-";
      const ok = await confirm({
        title: "Order Withdraw Confirmation",
        renderMessage: (
          <div data-testid="bulk-withdraw-summary">
            <div>Order Buy: {codes("B")}</div>
            <div>Order Sell: {codes("S")}</div>
          </div>
        ),
        confirmText: "Withdraw",
        cancelText: "Cancel",
        confirmColor: "#ED1C24",
      });
      if (!ok) return;
    }
    setSelection({});
    await withdraw(targets);
  }

  async function withdrawOne(row: OrderRow) {
    if (asksConfirmation("withdraw")) {
      const ok = await confirm({ title: "Withdraw Order", message: WITHDRAW_QUESTION, confirmText: "Withdraw", cancelText: "Cancel", confirmColor: "#ED1C24" });
      if (!ok) return;
    }
    await withdraw([row]);
  }

  function amend(row: OrderRow) {
    setTimeout(() => updateActiveWidget({ id: "stk-amend-order", data: { stockCode: row.stockcode, ordId: row.ordId }, replace: true, origin: widgetId }), 50);
  }

  const columns: ColumnDef<BasicRow>[] = sortable([
    {
      id: "action",
      header: () => (
        <span className="kp-order-actions">
          <input
            type="checkbox"
            aria-label="Select all orders"
            disabled={selectable.length === 0}
            checked={allOn}
            onChange={(e) => setSelection(e.target.checked ? Object.fromEntries(selectable.map((r) => [r.ordId, true])) : {})}
          />
          Action
        </span>
      ),
      size: 80,
      enableSorting: false,
      cell: ({ row }) => (
        <span className="kp-order-actions">
          <input
            type="checkbox"
            aria-label={`Select ${row.ordId}`}
            disabled={!row.selectable}
            checked={!!selection[row.ordId]}
            onClick={(e) => toggle(row.ordId, e.currentTarget.checked, e.shiftKey)}
            readOnly
          />
          <button type="button" className="kp-order-action kp-amend" aria-label={`Amend ${row.ordId}`} disabled={row.multi || !canAmendRow(row)} onClick={() => amend(row)}>
            A
          </button>
          <button
            type="button"
            className="kp-order-action kp-withdraw"
            aria-label={`Withdraw ${row.ordId}`}
            disabled={row.multi || !row.selectable || row.sending}
            onClick={() => void withdrawOne(row)}
          >
            <Icon name="delete" size={11} />
          </button>
        </span>
      ),
    },
    ...(orderColumns() as ColumnDef<BasicRow>[]),
  ]);
  rowsNow.current = sortRows(shown, sorting, columns);

  return (
    <>
      <div className="kp-orders-bar">
        <SideFilter value={side} onChange={setSide} />
        <button type="button" className="kp-button-orange" disabled={selected.length === 0 || sending} onClick={() => void submitBulk()}>
          Submit Withdraw
        </button>
        <span className="kp-order-note" data-testid="order-totals">
          {selectionText(selectable, selected.length)}
        </span>
      </div>
      <div className="kp-orders-table" ref={box} data-testid="basic-orders">
        <Table
          tableId={`${widgetId}-basic`}
          columns={columns}
          data={shown}
          rowId="ordId"
          rowHeight={ORDER_ROW_HEIGHT}
          rowSelection={selection}
          sorting={sorting}
          setSorting={setSorting}
          columnPinning={{ left: ["action", "stockcode", "buySell", "ostatus"] }}
          emptyText={NO_ORDERS}
          isLoading={loading}
          fillEmpty
          enableVirtualScroll
          isOpenTableView={tableView.open}
          handleCloseTableView={tableView.close}
          onScroll={(e) => {
            if (nearBottom(e) && !loading && !isScrollLoading && !isEnd) void useOrderListStore.getState().fetchOrderList(account, page + 1);
          }}
        />
      </div>
    </>
  );
}

// ---------------------------------------------------------------- advanced orders

const ADVANCED_DONE = ["M", "CM", "C", "S", "R"];

function AdvancedOrders({ account, widgetId, tableView }: TabProps) {
  const { rows, loading, error } = useAdvanceOrderListStore();
  const confirm = useConfirm();
  useEffect(() => void useAdvanceOrderListStore.getState().fetch(account), [account]);
  const columns: ColumnDef<AdvancedOrderRow>[] = [
    {
      id: "action",
      header: "Action",
      size: 70,
      enableSorting: false,
      cell: ({ row }) =>
        ADVANCED_DONE.includes(row.status) ? null : (
          <button
            type="button"
            className="kp-order-action kp-withdraw"
            aria-label={`Withdraw ${row.orderID}`}
            onClick={async () => {
              if (!(await confirm({ title: "Withdraw Advanced Order", message: WITHDRAW_QUESTION, confirmText: "Withdraw", cancelText: "Cancel" }))) return;
              await withdrawAdvancedOrders(account, [row]);
            }}
          >
            <Icon name="delete" size={11} />
          </button>
        ),
    },
    ...advancedColumns<AdvancedOrderRow>(),
  ];
  return (
    <ListTable
      id={`${widgetId}-advanced`}
      columns={columns}
      rows={rows}
      rowId="orderID"
      loading={loading}
      error={error}
      pinned={["action", "stockCode", "buySell", "status"]}
      sortBy="orderTime"
      tableView={tableView}
    />
  );
}

// ---------------------------------------------------------------- split orders

function SplitOrders({ account, widgetId, tableView }: TabProps) {
  const { rows, loading, error } = useOrderListSmartStore();
  const confirm = useConfirm();
  useEffect(() => void useOrderListSmartStore.getState().fetch(account), [account]);
  const number = ({ value }: { value: unknown }) => formatAsThousand(Math.round(Number(value ?? 0)));
  const columns: ColumnDef<SplitOrderRow>[] = [
    {
      id: "action",
      header: "Action",
      size: 60,
      enableSorting: false,
      cell: ({ row }) =>
        row.status === "4" || Number(row.done) === Number(row.volume) ? null : (
          <button
            type="button"
            className="kp-order-action kp-withdraw"
            aria-label={`Withdraw ${row.orderno}`}
            onClick={async () => {
              if (!(await confirm({ title: "Withdraw Order", message: WITHDRAW_QUESTION, confirmText: "Withdraw", cancelText: "Cancel" }))) return;
              await withdrawSplitOrder(account, row.orderno);
              await useOrderListSmartStore.getState().fetch(account);
            }}
          >
            <Icon name="delete" size={11} />
          </button>
        ),
    },
    { accessorKey: "stock", header: "Code", size: 70 },
    { accessorKey: "side", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
    { accessorKey: "status", header: "Status", size: 80, cell: ({ value }) => splitOrderStatusLabel(value) },
    { accessorKey: "method", header: "Split Method", size: 110, cell: ({ value }) => (Number(value) === 0 ? "Normal/Random" : "Smart") },
    { accessorKey: "price", header: "Price", size: 60, cell: number },
    { accessorKey: "volume", header: "Lot", size: 60, cell: number },
    { accessorKey: "done", header: "Done Lot", size: 70, cell: number },
    { accessorKey: "split", header: "Split Into", size: 70, cell: number },
    { accessorKey: "splitfrom", header: "Split From", size: 70, cell: number },
    { accessorKey: "splitto", header: "Split To", size: 70, cell: number },
    { accessorKey: "orderno", header: "Order No", size: 90 },
    { accessorKey: "ordertime", header: "Time", size: 120 },
  ];
  return (
    <ListTable id={`${widgetId}-split`} columns={columns} rows={rows} rowId="orderno" loading={loading} error={error} pinned={["action", "stock", "status", "side"]} sortBy="ordertime" tableView={tableView} />
  );
}

// ---------------------------------------------------------------- market orders

function MarketOrders({ account, widgetId, tableView }: TabProps) {
  const { rows, loading, error } = useOrderListMarketStore();
  const confirm = useConfirm();
  const [running, setRunning] = useState(false);
  useEffect(() => void useOrderListMarketStore.getState().fetch(account), [account]);
  const shown = useMemo(() => rows.map((r) => ({ ...shownOrder(r, true), running })), [rows, running]);
  const columns: ColumnDef<ShownOrder & { running: boolean }>[] = [
    {
      id: "action",
      header: "Action",
      size: 60,
      enableSorting: false,
      cell: ({ row }) => (
        <button
          type="button"
          className="kp-order-action kp-withdraw"
          aria-label={`Withdraw ${row.ordId}`}
          disabled={!canWithdrawRow(row) || row.running}
          onClick={async () => {
            if (!(await confirm({ title: "Withdraw Order", message: WITHDRAW_QUESTION, confirmText: "Withdraw", cancelText: "Cancel" }))) return;
            setRunning(true);
            try {
              await withdrawOrders(account, [{ orderID: row.ordId, oldCliOrderRef: row.clOrdreff, stockCode: row.stockcode }]);
            } finally {
              setRunning(false);
            }
          }}
        >
          W
        </button>
      ),
    },
    ...(orderColumns({ market: true }) as ColumnDef<ShownOrder & { running: boolean }>[]),
  ];
  return (
    <ListTable id={`${widgetId}-market`} columns={columns} rows={shown} rowId="ordId" loading={loading} error={error} pinned={["action", "stockcode", "buySell", "ostatus"]} sortBy="relTime" tableView={tableView} />
  );
}

// ---------------------------------------------------------------- history

function HistoryOrders({ account, widgetId, tableView }: TabProps) {
  const [rows, setRows] = useState<HistoryOrderRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [range, setRange] = useState<DateRange>(() => historyDefaultRange());
  const bounds = useMemo(() => historyDefaultRange(), []);
  useEffect(() => {
    let live = true;
    setLoading(true);
    getOrderListHistoryStock(account)
      .then((answer) => {
        if (!live) return;
        setRows(rowsOf<HistoryOrderRow>(answer, "orders").map((r) => ({ ...r, remain: Number(r.oqty) - Number(r.mqty) })));
        setError(null);
      })
      .catch((e: unknown) => {
        console.error("Failed invoke get order list history stock", e);
        if (live) setError("Failed to load the order history");
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [account]);
  const shown = rows.filter((r) => inRange(r.ordperiod, range));
  const lots = ({ value }: { value: unknown }) => money(Number(value) / 100);
  const columns: ColumnDef<HistoryOrderRow>[] = [
    { accessorKey: "od_time", header: "Time", size: 140, cell: ({ value }) => dateTimeText(Number(value)) },
    { accessorKey: "stockcode", header: "Code", size: 70 },
    { accessorKey: "bs", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
    { accessorKey: "ostatus", header: "Status", size: 100, cell: ({ row }) => <StatusCell code={row.ostatus} remark={row.remark} /> },
    { accessorKey: "oprice", header: "Price", size: 60, cell: ({ value }) => money(value, true) },
    { accessorKey: "oqty", header: "Lot", size: 60, cell: lots },
    { accessorKey: "remain", header: "Remain", size: 60, cell: lots },
    { accessorKey: "mqty", header: "Done", size: 60, cell: lots },
    { accessorKey: "ordValue", header: "Order Value", size: 130, cell: ({ value }) => money(value) },
    { accessorKey: "od_id", header: "Order ID", size: 120 },
  ];
  return (
    <>
      <div className="kp-orders-bar">
        <span>Date</span>
        <DayDatePicker
          mode="range"
          value={range}
          disabledDay={{ before: bounds.from, after: bounds.to }}
          onChange={(v) => {
            const r = v as DateRange;
            if (r.from && r.to) setRange(r);
          }}
        />
      </div>
      <ListTable id={`${widgetId}-history`} columns={columns} rows={shown} rowId="od_id" loading={loading} error={error} pinned={["od_time", "stockcode", "bs", "ostatus"]} sortBy="od_time" tableView={tableView} />
    </>
  );
}

// ---------------------------------------------------------------- the widget

export default function OrderListWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const split = useFeatureConfig((s) => s.getSplitOrderStatus());
  const [tab, setTab] = useState<Tab>("Basic");
  const [generation, setGeneration] = useState(0);
  const [viewing, setViewing] = useState(false);
  useEffect(() => void useFeatureConfig.getState().fetchFeatureConfig().catch((e: unknown) => console.error("fetchFeatureConfig", e)), []);
  const tabs: Tab[] = ["Basic", "Advanced", ...(split ? (["Split"] as Tab[]) : []), "Market", "History"];
  const body: TabProps = { account, widgetId: record.id, tableView: { open: viewing, close: () => setViewing(false) } };
  return (
    <Widget
      id={record.id}
      title="Order List"
      width={record.width}
      height={record.height}
      customHeaderLeft={<ViewButton onClick={() => setViewing((v) => !v)} />}
      customHeaderRight={
        <>
          <OrderConfirmationToggle kind="withdraw" />
          <RefreshButton onClick={() => setGeneration((g) => g + 1)} />
        </>
      }
    >
      <PinLocked>
        <div className="kp-orders" data-testid="order-list">
          <div className="kp-orders-tabs" role="tablist">
            {tabs.map((t) => (
              <TabCustom_default
                key={t}
                selected={tab === t}
                onClick={() => {
                  setTab(t);
                  if (t !== "History") setGeneration((g) => g + 1);
                }}
              >
                {t}
              </TabCustom_default>
            ))}
          </div>
          {tab === "Basic" && <BasicOrders key={generation} {...body} />}
          {tab === "Advanced" && <AdvancedOrders key={generation} {...body} />}
          {tab === "Split" && <SplitOrders key={generation} {...body} />}
          {tab === "Market" && <MarketOrders key={generation} {...body} />}
          {tab === "History" && <HistoryOrders {...body} />}
        </div>
      </PinLocked>
    </Widget>
  );
}

// The Withdraw Order widget: the order book of a chosen stock over the open basic orders, withdrawn
// one or many in one bulk request, and the advanced orders, withdrawn one after another.
import { useEffect, useMemo, useRef, useState } from "react";

import { useConfirm } from "../../components/common/confirm";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { withdrawAdvancedOrders, withdrawOrders } from "./order_actions";
import { money, ofSide, orderColumns, shownOrder, SideCell, SideFilter, type ShownOrder } from "./order_cells";
import { useAdvanceOrderListStore, useOrderListStore } from "./order_list_stores";
import { sortable, StockBook } from "./order_tables";
import { advancedConditionName, advancedStatusLabel } from "../../libraries/order_status";
import { advancedDate, advancedTime, advancedValidity, byOrderNumber, canWithdrawRow, clockText, type AdvancedOrderRow } from "./order_rows";

const QUESTION = "Are you sure to withdraw your order?";

type Selection = Record<string, boolean>;

interface Picked {
  selection: Selection;
  setSelection(update: Selection | ((s: Selection) => Selection)): void;
}

/** The "All" column: a box per row and the row's number, with a box that picks every shown row. */
function pickColumn<Row>(rows: readonly Row[], key: (r: Row) => string, { selection, setSelection }: Picked): ColumnDef<Row & { n: number }> {
  const all = rows.length > 0 && rows.every((r) => selection[key(r)]);
  return {
    id: "all",
    size: 60,
    enableSorting: false,
    header: () => (
      <label className="kp-order-actions">
        <input
          type="checkbox"
          aria-label="Select all shown orders"
          disabled={rows.length === 0}
          checked={all}
          onChange={(e) => setSelection(e.target.checked ? Object.fromEntries(rows.map((r) => [key(r), true])) : {})}
        />
        All
      </label>
    ),
    cell: ({ row }) => (
      <label className="kp-order-actions">
        <input
          type="checkbox"
          aria-label={`Select ${key(row)}`}
          checked={!!selection[key(row)]}
          onChange={(e) => {
            // From the current selection: a row drawn before another row's change holds an older one.
            const on = e.target.checked;
            setSelection((s) => {
              const next = { ...s };
              if (on) next[key(row)] = true;
              else delete next[key(row)];
              return next;
            });
          }}
        />
        {row.n}
      </label>
    ),
  };
}

/** A stock code that shows its order book above the tables. */
function CodeCell({ code, onStock }: { code: string; onStock(code: string): void }) {
  return (
    <button type="button" className="kp-order-code" onClick={() => onStock(code)}>
      {code}
    </button>
  );
}

function Bar({ side, setSide, count, sending, onSubmit }: { side: string; setSide(v: string): void; count: number; sending: boolean; onSubmit(): void }) {
  return (
    <div className="kp-orders-bar">
      <SideFilter value={side} onChange={setSide} />
      <button type="button" className="kp-button-orange" disabled={count === 0 || sending} onClick={onSubmit}>
        Submit Withdraw
      </button>
    </div>
  );
}

function BasicWithdraw({ account, preselect, widgetId, onStock }: { account: string; preselect?: string; widgetId: string; onStock(code: string): void }) {
  const orderList = useOrderListStore((s) => s.orderList);
  const confirm = useConfirm();
  const [side, setSide] = useState("A");
  const [selection, setSelection] = useState<Record<string, boolean>>({});
  const [sending, setSending] = useState(false);
  const [sorting, setSorting] = useState([{ id: "relTime", desc: true }]);
  const preselected = useRef(false);
  useEffect(() => void useOrderListStore.getState().fetchAllOrderList(account), [account]);
  const open = useMemo(() => byOrderNumber(ofSide(orderList.filter(canWithdrawRow), side), (o) => o.ordId), [orderList, side]);
  useEffect(() => {
    if (preselect && !preselected.current && orderList.some((o) => o.ordId === preselect && canWithdrawRow(o))) {
      preselected.current = true;
      setSelection({ [preselect]: true });
    }
  }, [orderList, preselect]);
  const picked = open.filter((o) => selection[o.ordId]);
  const rows = open.map((o, i) => ({ ...shownOrder(o, true), n: i + 1 }));
  const columns: ColumnDef<ShownOrder & { n: number }>[] = sortable([
    pickColumn<ShownOrder>(open.map((o) => shownOrder(o)), (r) => r.ordId, { selection, setSelection }),
    { accessorKey: "relTime", header: "Time", size: 70, cell: ({ value }) => clockText(Number(value)) },
    ...(orderColumns() as ColumnDef<ShownOrder & { n: number }>[])
      .filter((c) => c.accessorKey !== "relTime")
      .map((c): ColumnDef<ShownOrder & { n: number }> => (c.accessorKey === "stockcode" ? { ...c, cell: ({ row }) => <CodeCell code={row.stockcode} onStock={onStock} /> } : c)),
  ]);

  async function submit() {
    // Exactly the chosen rows that are shown now, by id and reference as listed.
    const targets = open.filter((o) => selection[o.ordId]);
    if (targets.length === 0) return;
    if (asksConfirmation("withdraw")) {
      if (!(await confirm({ title: "Withdraw Order", message: QUESTION, confirmText: "Withdraw", cancelText: "Cancel", confirmColor: "#ED1C24" }))) return;
    }
    setSending(true);
    setSelection({});
    try {
      await withdrawOrders(
        account,
        targets.map((o) => ({ orderID: o.ordId, oldCliOrderRef: o.clOrdreff, stockCode: o.stockcode })),
      );
    } finally {
      setSending(false);
    }
  }

  return (
    <>
      <Bar
        side={side}
        setSide={(v) => {
          setSide(v);
          setSelection({});
        }}
        count={picked.length}
        sending={sending}
        onSubmit={() => void submit()}
      />
      <div className="kp-orders-table" data-testid="withdraw-basic">
        <Table
          tableId={`${widgetId}-basic`}
          columns={columns}
          data={rows}
          rowId="ordId"
          rowHeight={22}
          rowSelection={selection}
          sorting={sorting}
          setSorting={setSorting}
          columnPinning={{ left: ["all", "relTime", "stockcode"] }}
          emptyText="No Transaction List"
          fillEmpty
        />
      </div>
    </>
  );
}

function AdvancedWithdraw({ account, widgetId, onStock }: { account: string; widgetId: string; onStock(code: string): void }) {
  const list = useAdvanceOrderListStore((s) => s.rows);
  const error = useAdvanceOrderListStore((s) => s.error);
  const confirm = useConfirm();
  const [side, setSide] = useState("A");
  const [selection, setSelection] = useState<Record<string, boolean>>({});
  const [sending, setSending] = useState(false);
  const [sorting, setSorting] = useState([{ id: "orderTime", desc: true }]);
  useEffect(() => void useAdvanceOrderListStore.getState().fetch(account), [account]);
  const shown = useMemo(() => byOrderNumber(ofSide(list.filter((r) => r.status !== "S"), side), (r) => r.orderID), [list, side]);
  const rows = shown.map((r, i) => ({ ...r, n: i + 1 }));
  const columns: ColumnDef<AdvancedOrderRow & { n: number }>[] = sortable([
    pickColumn<AdvancedOrderRow>(shown, (r) => r.orderID, { selection, setSelection }),
    { accessorKey: "orderTime", header: "Time", size: 70, cell: ({ row }) => advancedTime(row) },
    { id: "orderTimeDate", accessorKey: "orderDate", header: "Date", size: 90, cell: ({ row }) => advancedDate(row) },
    { accessorKey: "stockCode", header: "Code", size: 70, cell: ({ row }) => <CodeCell code={row.stockCode} onStock={onStock} /> },
    { accessorKey: "buySell", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
    { accessorKey: "advType", header: "Condition", size: 100, cell: ({ row }) => advancedConditionName(row.buySell, row.advType, row.opr) },
    { accessorKey: "advDesc", header: "Condition Desc", size: 200 },
    { accessorKey: "ordPrice", header: "Price", size: 60, cell: ({ value }) => money(value, true) },
    { accessorKey: "ordQty", header: "Lot", size: 60, cell: ({ value }) => money(Number(value) / 100) },
    { accessorKey: "ordValue", header: "Order Value", size: 120, cell: ({ value }) => money(value) },
    { accessorKey: "validUntil", header: "Validity", size: 90, cell: ({ row }) => advancedValidity(row) },
    { accessorKey: "status", header: "Status", size: 100, cell: ({ value }) => advancedStatusLabel(value) },
    { accessorKey: "orderID", header: "Order ID", size: 90 },
  ]);

  async function submit() {
    const targets = shown.filter((r) => selection[r.orderID]);
    if (targets.length === 0) return;
    if (asksConfirmation("withdraw")) {
      if (!(await confirm({ title: "Withdraw Order", message: QUESTION, confirmText: "Withdraw", cancelText: "Cancel", confirmColor: "#ED1C24" }))) return;
    }
    setSending(true);
    setSelection({});
    try {
      await withdrawAdvancedOrders(account, targets);
      await useAdvanceOrderListStore.getState().fetch(account);
    } finally {
      setSending(false);
    }
  }

  return (
    <>
      <Bar side={side} setSide={setSide} count={shown.filter((r) => selection[r.orderID]).length} sending={sending} onSubmit={() => void submit()} />
      {error && (
        <div role="alert" className="kp-order-error">
          {error}
        </div>
      )}
      <div className="kp-orders-table" data-testid="withdraw-advanced">
        <Table
          tableId={`${widgetId}-advanced`}
          columns={columns}
          data={rows}
          rowId="orderID"
          rowHeight={22}
          rowSelection={selection}
          sorting={sorting}
          setSorting={setSorting}
          columnPinning={{ left: ["all", "orderTime", "orderTimeDate", "stockCode"] }}
          emptyText="No Transaction List"
          fillEmpty
        />
      </div>
    </>
  );
}

export default function WithdrawOrderWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const data = (record.item_data ?? {}) as { ordId?: string; stockCode?: string };
  const [tab, setTab] = useState<"Basic" | "Advanced">("Basic");
  const [bookStock, setBookStock] = useState(data.stockCode ?? "");
  return (
    <Widget id={record.id} title="Withdraw Order" width={record.width} height={record.height} customHeaderRight={<OrderConfirmationToggle kind="withdraw" />}>
      <PinLocked>
        <div className="kp-orders" data-testid="withdraw-order">
          <StockBook className="kp-withdraw-book" testId="withdraw-book" stockCode={bookStock} widgetId={record.id} />
          <div className="kp-orders-tabs" role="tablist">
            {(["Basic", "Advanced"] as const).map((t) => (
              <TabCustom_default key={t} selected={tab === t} onClick={() => setTab(t)}>
                {t}
              </TabCustom_default>
            ))}
          </div>
          {tab === "Basic" ? (
            <BasicWithdraw account={account} preselect={data.ordId} widgetId={record.id} onStock={setBookStock} />
          ) : (
            <AdvancedWithdraw account={account} widgetId={record.id} onStock={setBookStock} />
          )}
        </div>
      </PinLocked>
    </Widget>
  );
}

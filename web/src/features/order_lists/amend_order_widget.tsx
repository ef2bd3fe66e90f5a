// The Amend Order widget: a new price and remaining lots for one open order, chosen from the
// account's active orders; the request names the chosen order by the id and reference it was listed
// with, whatever the list holds by then. A buy is bounded by the trading limit, a sell by the shares
// held; the price must sit on its step.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useRef, useState, type RefObject } from "react";
import { Controller, useForm } from "react-hook-form";
import { z } from "zod";

import { useConfirm } from "../../components/common/confirm";
import { Icon } from "../../components/common/icons";
import { Table, type ColumnDef } from "../../components/data/table";
import { NewInputNumber } from "../../components/forms/input_number";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { Masked, PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { getFraksi, onTick, useFraksiStore } from "../../context/stores/fraksi_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { useStockPositionStore, type PositionRow } from "../../context/stores/stock_position_store";
import { track } from "../../libraries/analytics/analytics";
import { resolveOrderValueBucket } from "../../libraries/analytics/reasons";
import { emit } from "../../libraries/core";
import { formatAsThousand } from "../../libraries/format";
import { useSettled } from "../../libraries/hooks/use_debounce";
import { amendOrder } from "./order_actions";
import { orderColumns, shownOrder, type ShownOrder } from "./order_cells";
import { useOrderListStore } from "./order_list_stores";
import { canAmendRow, type OrderRow } from "./order_rows";
import { sortable, StockBook } from "./order_tables";
import { amendCheck, amendTarget, cashPaid, tradingLimitOf, type AmendChoice, type TradingLimit } from "./amend_rules";
import { postAmendTradingLimit } from "../../libraries/commands.generated";

const schema = z.object({
  price: z.coerce.number().int("Fraksi harga tidak sesuai").min(1, "Price must be at least 1"),
  lot: z.coerce.number().int().min(1, "Lot must be at least 1"),
});
type AmendForm = z.input<typeof schema>;

const sideName = (s: string) => (s === "B" ? "Buy" : "Sell");
// A price or lot edit is reported once the user stops typing.
const EDIT_SETTLE_MS = 800;

/** A sell's panel: the lots it may be amended to and their gain or loss, with a refresh of the position. */
function SellPanel({ choice, position }: { choice: AmendChoice; position: PositionRow | undefined }) {
  const free = Math.floor(Number(position?.sellQty ?? 0) / 100);
  const available = free + choice.oldOrdQty - choice.matchQty;
  const held = Math.floor(Number(position?.instrQty ?? 0) / 100);
  const gainLoss = held > 0 ? (Number(position?.uglv ?? 0) * available) / held : 0;
  const pct = Number(position?.glpct ?? 0);
  return (
    <>
      <span>
        Available Lot{" "}
        <button type="button" className="kp-icon-button" aria-label="Refresh the position" onClick={() => emit("RefreshStockPos").catch(() => undefined)}>
          <Icon name="refresh" size={11} />
        </button>
      </span>
      <span data-testid="amend-available-lot">{formatAsThousand(available)}</span>
      <span>G/L(%)</span>
      <span data-testid="amend-gain-loss" style={{ color: gainLoss === 0 ? undefined : gainLoss < 0 ? "#ed1c24" : "#02b16d" }}>
        <Masked>{`${formatAsThousand(Math.round(gainLoss))} (${pct > 0 ? "+" : ""}${(Number.isFinite(pct) ? pct : 0).toFixed(2)}%)`}</Masked>
      </span>
    </>
  );
}

/** The cells whose click chooses the row's order: code, side, status, price and lot. */
const PICKING_CELLS = new Set(["stockcode", "buySell", "ostatus", "ordPrice", "ordQty"]);

function pickingCell(column: ColumnDef<ShownOrder>, pick: (row: ShownOrder) => void): ColumnDef<ShownOrder> {
  const draw = column.cell;
  return {
    ...column,
    cell: (context) => (
      <button type="button" className="kp-amend-pick" onClick={() => pick(context.row)}>
        {draw ? draw(context) : String(context.value ?? "")}
      </button>
    ),
  };
}

function AmendOrder({ record, shown }: WidgetComponentProps & { shown: RefObject<AmendChoice | null> }) {
  const account = useAccountStore((s) => s.currentUserId);
  const orderList = useOrderListStore((s) => s.orderList);
  const activeList = useOrderListStore((s) => s.activeOrderList);
  const confirm = useConfirm();
  const data = (record.item_data ?? {}) as { ordId?: string; stockCode?: string };
  const [choice, setChoice] = useState<AmendChoice | null>(null);
  useEffect(() => {
    shown.current = choice;
  }, [choice, shown]);
  const [limit, setLimit] = useState<TradingLimit | null>(null);
  const [sending, setSending] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const form = useForm<AmendForm>({ resolver: zodResolver(schema), defaultValues: { price: 0, lot: 0 } });

  useEffect(() => void useOrderListStore.getState().fetchActiveOrderList(account), [account]);
  // Once the user picks a row, a reload of the order list no longer brings the widget's own order
  // back; new widget data names an order again.
  const pickedByHand = useRef(false);
  useEffect(() => {
    pickedByHand.current = false;
  }, [data.ordId]);

  function choose(row: OrderRow) {
    const next: AmendChoice = {
      stockCode: row.stockcode,
      buySell: row.buySell,
      clOrderRef: row.clOrdreff,
      orderID: row.ordId,
      ostatus: row.ostatus,
      matchQty: row.matchQty,
      oldOrdPrice: row.ordPrice,
      oldOrdQty: row.ordQty,
    };
    setChoice(next);
    setMessage(null);
    form.reset({ price: row.ordPrice, lot: row.ordQty - row.matchQty });
  }

  function clear() {
    setChoice(null);
    form.reset({ price: 0, lot: 0 });
  }

  function pick(row: OrderRow) {
    pickedByHand.current = true;
    choose(row);
  }

  // The order named by the widget's data is chosen once the order list holds it open.
  useEffect(() => {
    if (pickedByHand.current) return;
    if (!data.ordId || orderList.length === 0) {
      clear();
      return;
    }
    const row = orderList.find((o) => o.ordId === data.ordId && canAmendRow(o));
    if (row && choice?.orderID !== row.ordId) choose(row);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data.ordId, orderList.length]);

  useEffect(() => {
    if (!choice) return;
    const number = choice.orderID.split("-")[1];
    if (choice.buySell !== "B" || !number) return;
    postAmendTradingLimit(
      JSON.stringify({ clientCode: account, orderID: Number(number), stockCode: choice.stockCode, orderQty: (choice.oldOrdQty - choice.matchQty) * 100, orderPrice: choice.oldOrdPrice }),
    )
      .then((a) => setLimit(tradingLimitOf(a)))
      .catch((e: unknown) => console.error("Failed to get Buying Power Data", e));
  }, [choice, account]);

  const price = Number(form.watch("price"));
  const lot = Number(form.watch("lot"));
  const bands = useFraksiStore((s) => s.fraksi);
  const position = useStockPositionStore((s) => (choice ? s.stockPosData[account]?.find((p) => p.instrCode === choice.stockCode) : undefined));
  // A sell is bounded by the position: it is read again whenever the remaining lots change.
  const remainingLots = choice ? choice.oldOrdQty - choice.matchQty : 0;
  useEffect(() => {
    if (choice?.buySell === "S") void useStockPositionStore.getState().fetchStockPos(account);
  }, [choice?.buySell, choice?.stockCode, remainingLots, account]);
  useEffect(() => {
    if (bands.length === 0) void useFraksiStore.getState().fetchFraksi();
  }, [bands.length]);
  const cashLoaded = useCashPositionStore((s) => s.cashPosData[account] !== undefined);
  useEffect(() => {
    if (!cashLoaded) void useCashPositionStore.getState().setCashPosData(account);
  }, [cashLoaded, account]);
  useSettled(
    price,
    (p) =>
      choice &&
      p !== 0 &&
      p !== choice.oldOrdPrice &&
      track("amend_order_price_changed", { "Stock Symbol": choice.stockCode, "Order Side": sideName(choice.buySell), "Original Price": choice.oldOrdPrice, "New Price": p }),
    EDIT_SETTLE_MS,
  );
  useSettled(
    lot,
    (l) =>
      choice &&
      l !== 0 &&
      l !== remainingLots &&
      track("amend_order_lot_changed", { "Stock Symbol": choice.stockCode, "Order Side": sideName(choice.buySell), "Original Lot": remainingLots, "New Lot": l }),
    EDIT_SETTLE_MS,
  );
  const check = choice
    ? amendCheck(choice, price, lot, limit?.tradinglimit, {
        sellShares: choice.buySell === "S" ? Number(position?.sellQty ?? 0) : undefined,
        onTick: bands.length === 0 || onTick(bands, choice.stockCode, price),
      })
    : null;

  async function submit(values: AmendForm) {
    if (!choice) return;
    const p = Number(values.price);
    const l = Number(values.lot);
    if (p === choice.oldOrdPrice && l + choice.matchQty > choice.oldOrdQty) {
      setMessage("Cannot increase Lot");
      return;
    }
    track("amend_order_submitted", {
      "Stock Symbol": choice.stockCode,
      "Order Side": sideName(choice.buySell),
      "Original Price": choice.oldOrdPrice,
      "New Price": p,
      "Original Lot": choice.oldOrdQty,
      "New Lot": l,
      "Order Value Bucket": resolveOrderValueBucket(p * l * 100),
      "Confirmation Enabled": asksConfirmation("amend"),
    });
    if (asksConfirmation("amend")) {
      await useCashPositionStore.getState().setCashPosData(account);
      const total = l * p * 100;
      const paid = cashPaid(Number(useCashPositionStore.getState().cashPosData[account]?.cashBalance ?? 0), choice, total);
      const ok = await confirm({
        title: `Amend ${sideName(choice.buySell)} Order Confirmation`,
        renderMessage: (
          <dl className="kp-amend-form" data-testid="amend-confirmation">
            <dt>Code</dt>
            <dd>{choice.stockCode}</dd>
            <dt>Company Name</dt>
            <dd>{useStockInit.getState().getStockData(choice.stockCode)?.stockname || "-"}</dd>
            <dt>Type</dt>
            <dd>Amend</dd>
            <dt>Price</dt>
            <dd>Rp{formatAsThousand(p)}</dd>
            <dt>Lot</dt>
            <dd>{l}</dd>
            <dt>Total Order</dt>
            <dd>Rp.{formatAsThousand(total)}</dd>
            {choice.buySell === "B" && (
              <>
                <dt>Cash Avail. Used</dt>
                <dd>Rp.{formatAsThousand(paid.cash)}</dd>
                <dt>Buying Power Used</dt>
                <dd>Rp.{formatAsThousand(paid.buyingPower)}</dd>
              </>
            )}
          </dl>
        ),
        confirmText: "Amend",
        cancelText: "Cancel",
      });
      if (!ok) return;
    }
    setSending(true);
    try {
      const outcome = await amendOrder(account, amendTarget(choice, p, l));
      if (outcome === "sent") {
        clear();
        const lists = useOrderListStore.getState();
        await Promise.all([lists.fetchActiveOrderList(account), lists.fetchAllOrderList(account)]);
      }
    } finally {
      setSending(false);
    }
  }

  const columns: ColumnDef<ShownOrder>[] = sortable([
    {
      id: "action",
      header: "Action",
      size: 70,
      enableSorting: false,
      cell: ({ row }) => (
        <button type="button" className="kp-order-action kp-amend" aria-label={`Choose ${row.ordId}`} disabled={row.ordId === choice?.orderID} onClick={() => pick(row)}>
          Amend
        </button>
      ),
    },
    ...orderColumns().map((c) => (c.accessorKey && PICKING_CELLS.has(c.accessorKey) ? pickingCell(c, pick) : c)),
  ]);

  return (
        <div className="kp-amend-layout" data-testid="amend-order">
          <div className="kp-amend-top">
            <form className="kp-amend-form" onSubmit={form.handleSubmit((v) => void submit(v))}>
              <label htmlFor={`${record.id}-stock`}>Stock Code</label>
              <input id={`${record.id}-stock`} className="kp-field" value={choice?.stockCode ?? ""} disabled readOnly placeholder="Choose an order below" />
              {choice?.buySell === "B" && (
                <>
                  <span>Cash Available</span>
                  <Masked>{formatAsThousand(Math.round(Number(limit?.cash ?? 0)))}</Masked>
                  <span>Buying Power</span>
                  <Masked>{formatAsThousand(Math.round(Number(limit?.tradinglimit ?? 0)))}</Masked>
                </>
              )}
              {choice?.buySell === "S" && <SellPanel choice={choice} position={position} />}
              <label htmlFor={`${record.id}-price`}>Price</label>
              <Controller
                control={form.control}
                name="price"
                render={({ field }) => (
                  <NewInputNumber
                    id={`${record.id}-price`}
                    name="price"
                    value={Number(field.value) || 0}
                    onChange={field.onChange}
                    disabled={!choice}
                    min={0}
                    useClearButton
                    useArrowStepper
                    showPlusMinusButton
                    stepper={(p, direction) => getFraksi(bands, choice?.stockCode ?? "", p, direction)}
                  />
                )}
              />
              <label htmlFor={`${record.id}-lot`}>Lot</label>
              <Controller
                control={form.control}
                name="lot"
                render={({ field }) => (
                  <NewInputNumber id={`${record.id}-lot`} name="lot" value={Number(field.value) || 0} onChange={field.onChange} disabled={!choice} min={0} useClearButton useArrowStepper />
                )}
              />
              <span>Total Order</span>
              <span data-testid="amend-total">Rp.{formatAsThousand(Number.isFinite(lot * price) ? lot * 100 * price : 0)}</span>
              <span />
              <div>
                {(form.formState.errors.price || form.formState.errors.lot) && (
                  <div className="kp-order-error">{form.formState.errors.price?.message ?? form.formState.errors.lot?.message}</div>
                )}
                {check?.message && <div className="kp-order-error">{check.message}</div>}
                {message && (
                  <div role="alert" className="kp-order-error">
                    {message}
                  </div>
                )}
                <button type="submit" className="kp-button-orange" disabled={!choice || !cashLoaded || sending || !check?.ok}>
                  Submit Amend
                </button>
              </div>
            </form>
            <StockBook
              className="kp-amend-book"
              testId="amend-book"
              stockCode={choice?.stockCode ?? ""}
              widgetId={record.id}
              onPrice={(p) => choice && form.setValue("price", p, { shouldDirty: true, shouldValidate: true })}
            />
          </div>
          <div className="kp-orders-table" data-testid="amend-orders">
            <Table
              tableId={`${record.id}-orders`}
              columns={columns}
              data={activeList.map((o) => shownOrder(o))}
              rowId="ordId"
              rowHeight={22}
              rowSelection={choice ? { [choice.orderID]: true } : {}}
              useSelectedRowBackgroundColor
              columnPinning={{ left: ["action", "stockcode", "buySell", "ordPrice", "ordQty", "matchQty", "remain"] }}
              emptyText="No Transaction List"
              fillEmpty
            />
          </div>
        </div>
  );
}

export default function AmendOrderWidget({ record }: WidgetComponentProps) {
  // The order on the form when the widget closes, for its closing event.
  const shown = useRef<AmendChoice | null>(null);
  const closed = () => track("amend_order_closed", { "Stock Symbol": shown.current?.stockCode ?? "", "Order Side": shown.current ? sideName(shown.current.buySell) : "" });
  return (
    <Widget
      id={record.id}
      title="Amend Order"
      width={record.width}
      height={record.height}
      customHeaderRight={<OrderConfirmationToggle kind="amend" />}
      onCloseWidget={closed}
    >
      <PinLocked>
        <AmendOrder record={record} shown={shown} />
      </PinLocked>
    </Widget>
  );
}

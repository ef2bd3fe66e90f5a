// The Fast Order: a one-click price ladder for one stock. "+" orders the preset lots at that price
// (after the confirmation when its switch is on); the user's own orders at a price are dragged to
// another price (one bulk amend) or out of the ladder (one bulk withdrawal). Escape cancels a drag,
// and a drop on its own row sends nothing; an order in flight blocks the next click.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";

import { RefreshButton } from "../../components/common/buttons";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { emit, listen } from "../../libraries/core";
import { formatAsThousand } from "../../libraries/format";
import { generateClOrderRef } from "../../libraries/helpers";
import { postAmendTradingLimit } from "./api/amend_trading_limit";
import { postBuySellOrder } from "./api/buy_sell_order";
import { getFraksi } from "./api/fraksi";
import { getOrderBook } from "./api/order_book";
import { amendOrdersTo, refusalOf, withdrawOrders } from "./order_actions";
import { ownOrdersAt, useOrderListFastStore } from "./order_list_stores";
import { ladderRows, type LadderBook, type LadderRow, type PriceBand } from "./fast_order_rules";
import { useFastOrderStore, type FastOrderContent } from "./fast_order_store";
import type { OrderRow } from "./order_rows";

const EMPTY_ROWS: OrderRow[] = [];

interface Drag {
  side: "B" | "S";
  price: number;
}

function useLadderData(stock: string, account: string) {
  const [book, setBook] = useState<LadderBook | null>(null);
  const [bands, setBands] = useState<PriceBand[]>([]);
  const [error, setError] = useState<string | null>(null);
  const own = useOrderListFastStore((s) => s.orderList[account]?.[stock] ?? EMPTY_ROWS);
  const reload = useCallback(async () => {
    if (!stock) return;
    try {
      const [answer, fraksi] = await Promise.all([getOrderBook<{ curMsgInfo?: Array<{ obSummary?: LadderBook }> }>(stock), getFraksi<{ data?: PriceBand[] }>()]);
      setBook(answer?.curMsgInfo?.find((m) => m.obSummary)?.obSummary ?? null);
      setBands(Array.isArray(fraksi?.data) ? fraksi.data : []);
      setError(null);
    } catch (e) {
      console.error("Failed to fetch the order book", e);
      setError(`Failed to load the order book of ${stock}`);
    }
    try {
      await useOrderListFastStore.getState().fetch(account, stock);
    } catch (e) {
      console.error(e);
      toast.error(`Failed fetch order list for stock : ${stock}`);
    }
  }, [stock, account]);
  useEffect(() => void reload(), [reload]);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let ended = false;
    void listen("RefreshOrderListFast", () => void reload()).then((u) => (ended ? u() : (stop = u)));
    return () => {
      ended = true;
      stop?.();
    };
  }, [reload]);
  return { book, bands, own, error, reload };
}

function Confirmation({ content, onCancel, onConfirm, sending }: { content: FastOrderContent; onCancel(): void; onConfirm(): void; sending: boolean }) {
  const buy = content.buySell === "buy";
  const rows: Array<[string, string]> = [
    ["Code", content.stockCode],
    ["Type", buy ? "Buy" : "Sell"],
    ...(buy ? ([["Limit", content.limit_selector === "buying_power" ? "Buying Power" : "Cash Available"]] as Array<[string, string]>) : []),
    ["Price", formatAsThousand(content.price)],
    ["Lot", formatAsThousand(content.ordQty)],
    ["Total Order", formatAsThousand(content.valuePrice)],
    ["Order Validity", "End of Today"],
  ];
  return (
    <div role="dialog" aria-label="Order Confirmation" className="kp-ladder-dialog" data-testid="fast-order-confirmation">
      <b>Order Confirmation</b>
      <p>Your order will be placed with condition like below.</p>
      <dl className="kp-amend-form">
        {rows.map(([k, v]) => (
          <span key={k} style={{ display: "contents" }}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </span>
        ))}
      </dl>
      <div className="kp-orders-bar">
        <button type="button" onClick={onCancel}>
          CANCEL
        </button>
        <button type="button" className="kp-button-orange" disabled={sending} onClick={onConfirm}>
          {`CONFIRM ${buy ? "BUY" : "SELL"}`}
        </button>
      </div>
    </div>
  );
}

function WithdrawAtPrice({ price, lots, onCancel, onWithdraw }: { price: number; lots: number; onCancel(): void; onWithdraw(): void }) {
  return (
    <div role="dialog" aria-label="Withdraw Fast Order" className="kp-ladder-dialog" data-testid="fast-withdraw-confirmation">
      <b>Withdraw Fast Order</b>
      <div>Price {formatAsThousand(price)}</div>
      <div>Lot {formatAsThousand(lots)}</div>
      <p>Are you sure want to cancel this order?</p>
      <div className="kp-orders-bar">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="kp-button-orange" onClick={onWithdraw}>
          Withdraw
        </button>
      </div>
    </div>
  );
}

function OwnCell({ count, lots, side, price, onDragStart }: { count: number; lots: number; side: "B" | "S"; price: number; onDragStart(d: Drag): void }) {
  if (count === 0) return <span />;
  return (
    <span
      className="kp-ladder-own"
      data-testid={`own-${side}-${price}`}
      onPointerDown={(e) => {
        e.preventDefault();
        onDragStart({ side, price });
      }}
    >
      {count} ({formatAsThousand(lots)})
    </span>
  );
}

function Ladder({ record, stock }: WidgetComponentProps & { stock: string }) {
  const account = useAccountStore((s) => s.currentUserId);
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const { book, bands, own, error, reload } = useLadderData(stock, account);
  const { orderQty, content, withdrawConfirmation } = useFastOrderStore();
  const [drag, setDrag] = useState<Drag | null>(null);
  const [sending, setSending] = useState(false);
  // Synchronous: a second click in the same turn sees the first one in flight.
  const inFlight = useRef(false);
  const rows: LadderRow[] = book ? ladderRows(book, bands, own) : [];
  const ladder = useRef<HTMLDivElement>(null);
  const centred = useRef("");
  // Once per stock, as soon as its rows stand: the last price in the middle of the ladder.
  useEffect(() => {
    if (!book || rows.length === 0 || centred.current === stock) return;
    centred.current = stock;
    const at = ladder.current?.querySelector(`[data-ladder-price="${Number(book.last)}"]`);
    at?.scrollIntoView?.({ block: "center" });
  });

  const guarded = async (work: () => Promise<unknown>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setSending(true);
    try {
      await work();
    } finally {
      inFlight.current = false;
      setSending(false);
      void reload();
    }
  };

  async function send(c: FastOrderContent) {
    const body = {
      buySell: c.buySell === "buy" ? "B" : "S",
      clOrderRef: generateClOrderRef(),
      clientCode: account,
      insvtType: "I",
      ordPrice: c.price,
      ordQty: c.ordQty * 100,
      orderPeriod: 0,
      slPrice: 0,
      stockCode: c.stockCode,
      stopLimit: "0",
      timeInForce: "0",
    };
    try {
      const answer = await postBuySellOrder(JSON.stringify(body));
      const refused = refusalOf(answer);
      if (refused) toast.error(refused);
      else toast.success("Cool, your order is being processed!");
    } catch (e) {
      console.error("[Fast Order]", e);
      toast.error("Something when wrong");
    } finally {
      emit("RefreshPosition").catch(() => undefined);
    }
  }

  function click(side: "B" | "S", price: number) {
    if (inFlight.current) return;
    const lots = orderQty;
    if (!(lots > 0)) {
      toast.error("Order Lot cannot be 0");
      return;
    }
    track("order_entry_completed", { "Entry Point": "Fast_Order", "Order Type": "Basic", Validity: "0" });
    const c: FastOrderContent = {
      buySell: side === "B" ? "buy" : "sell",
      limit_selector: "cash_available",
      ordQty: lots,
      price,
      step: "confirmation",
      stockCode: stock,
      timeInForce: "0",
      valuePrice: price * lots * 100,
    };
    if (asksConfirmation("fast")) useFastOrderStore.getState().setContent(c);
    else void guarded(() => send(c));
  }

  const targetsAt = (price: number, side?: string) =>
    ownOrdersAt(own, price, side).map((o) => ({ orderID: o.ordId, oldCliOrderRef: o.clOrdreff, stockCode: stock, quantity: Number(o.ordQty) }));

  async function amendTo(from: Drag, price: number) {
    const orders = ownOrdersAt(own, from.price, from.side);
    if (orders.length === 0) return;
    if (from.side === "B") {
      const remaining = orders.reduce((sum, o) => sum + Number(o.ordQty) - Number(o.matchQty), 0);
      try {
        const answer = await postAmendTradingLimit<{ data?: { cash?: number; tradinglimit?: number } }>(
          JSON.stringify({ clientCode: account, orderID: 0, stockCode: stock, orderQty: remaining, orderPrice: from.price }),
        );
        const limit = Math.max(Number(answer?.data?.cash ?? 0), Number(answer?.data?.tradinglimit ?? 0));
        if (price * remaining > limit) {
          toast.error("Buying Power not enough");
          return;
        }
      } catch (e) {
        console.error(e);
        toast.error("Error when amend order");
        return;
      }
    }
    await amendOrdersTo(account, price, targetsAt(from.price, from.side));
  }

  async function withdrawAt(price: number, side?: string) {
    const targets = targetsAt(price, side);
    if (targets.length === 0) {
      toast.error("Nothing to withdraw!");
      return;
    }
    await withdrawOrders(account, targets);
  }

  // The drag ends where the pointer is let go: on a row (amend there, nothing on its own row),
  // outside the ladder (withdraw), or with Escape (nothing).
  useEffect(() => {
    if (!drag) return;
    const up = (e: PointerEvent) => {
      setDrag(null);
      const rowEl = (e.target as HTMLElement | null)?.closest?.("[data-ladder-price]");
      const inLadder = (e.target as HTMLElement | null)?.closest?.("[data-testid='fast-ladder']");
      if (rowEl) {
        const price = Number(rowEl.getAttribute("data-ladder-price"));
        if (price !== drag.price) void guarded(() => amendTo(drag, price));
      } else if (!inLadder) {
        if (asksConfirmation("fast")) {
          useFastOrderStore.getState().setWithdrawConfirmation({ price: drag.price, show: true, stockCode: stock, buySell: drag.side });
        } else {
          void guarded(() => withdrawAt(drag.price, drag.side));
        }
      }
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") setDrag(null);
    };
    window.addEventListener("pointerup", up);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("pointerup", up);
      window.removeEventListener("keydown", key);
    };
  });

  const startDrag = (d: Drag) => {
    if (unlocked) setDrag(d);
  };
  const sideTotal = (side: "B" | "S") => {
    const mine = own.filter((o) => o.buySell === side && ["O", "P", "PT", "PS", "PN", "PJ"].includes(o.ostatus));
    return { count: mine.length, lots: mine.reduce((s, o) => s + (Number(o.ordQty) - Number(o.matchQty)) / 100, 0) };
  };

  return (
    <div className="kp-ladder" data-testid="fast-order" data-dragging={drag ? `${drag.side}-${drag.price}` : ""} style={{ position: "relative" }}>
      <div className="kp-orders-bar">
        <label>
          Order Lot{" "}
          <input
            type="number"
            min={0}
            step={1}
            aria-label="Order Lot"
            className="kp-field"
            style={{ width: 80 }}
            value={orderQty}
            onChange={(e) => useFastOrderStore.getState().setOrderQty(Math.max(0, Math.floor(Number(e.target.value) || 0)))}
          />
        </label>
        {book && (
          <span>
            Last {formatAsThousand(Number(book.last ?? 0))}
          </span>
        )}
      </div>
      {error && (
        <div role="alert" className="kp-order-error">
          {error}
        </div>
      )}
      <div className="kp-ladder-rows" data-testid="fast-ladder" ref={ladder}>
        <div className="kp-ladder-row kp-ladder-head">
          <span>Buy</span>
          <span />
          <span>Lot</span>
          <span>Price</span>
          <span>Lot</span>
          <span />
          <span>Sell</span>
        </div>
        {!book && !error && <div className="kp-order-note">{stock ? "Loading..." : "Choose a stock"}</div>}
        {rows.map((r) => (
          <div key={r.price} className={`kp-ladder-row${drag && drag.price !== r.price ? " kp-drop-target" : ""}`} data-ladder-price={r.price}>
            <OwnCell count={r.ownBuy} lots={r.ownBuyLots} side="B" price={r.price} onDragStart={startDrag} />
            <button type="button" className="kp-ladder-plus" aria-label={`Buy at ${r.price}`} disabled={sending || !unlocked} onClick={() => click("B", r.price)}>
              +
            </button>
            <span>{r.bid ? formatAsThousand(r.bid) : "-"}</span>
            <span style={{ color: book && r.price === book.last ? "#ffd420" : undefined }}>{formatAsThousand(r.price)}</span>
            <span>{r.offer ? formatAsThousand(r.offer) : "-"}</span>
            <button type="button" className="kp-ladder-plus" aria-label={`Sell at ${r.price}`} disabled={sending || !unlocked} onClick={() => click("S", r.price)}>
              +
            </button>
            <OwnCell count={r.ownSell} lots={r.ownSellLots} side="S" price={r.price} onDragStart={startDrag} />
          </div>
        ))}
      </div>
      <div className="kp-orders-bar" data-testid="fast-withdraw-buttons">
        {(
          [
            ["Withdraw All Buy", "B"],
            ["Withdraw All", undefined],
            ["Withdraw All Sell", "S"],
          ] as const
        ).map(([label, side]) => (
          <button
            key={label}
            type="button"
            className="kp-button-orange"
            disabled={sending || !unlocked || !stock}
            onClick={() => {
              const mine = own.filter((o) => (!side || o.buySell === side) && ["O", "P", "PT", "PS", "PN", "PJ"].includes(o.ostatus));
              if (mine.length === 0) {
                toast.error("Nothing to withdraw!");
                return;
              }
              void guarded(() => withdrawOrders(account, mine.map((o) => ({ orderID: o.ordId, oldCliOrderRef: o.clOrdreff, stockCode: stock }))));
            }}
          >
            {label}
          </button>
        ))}
        <span className="kp-order-note">
          Buy {sideTotal("B").count} ({formatAsThousand(sideTotal("B").lots)}) · Sell {sideTotal("S").count} ({formatAsThousand(sideTotal("S").lots)})
        </span>
      </div>
      {content?.step === "confirmation" && (
        <Confirmation
          content={content}
          sending={sending}
          onCancel={() => useFastOrderStore.getState().setContent(null)}
          onConfirm={() => {
            const c = content;
            useFastOrderStore.getState().setContent(null);
            void guarded(() => send(c));
          }}
        />
      )}
      {withdrawConfirmation.show && withdrawConfirmation.stockCode === stock && (
        <WithdrawAtPrice
          price={withdrawConfirmation.price}
          lots={ownOrdersAt(own, withdrawConfirmation.price, withdrawConfirmation.buySell).reduce((s, o) => s + (Number(o.ordQty) - Number(o.matchQty)) / 100, 0)}
          onCancel={() => useFastOrderStore.getState().setWithdrawConfirmation({ price: 0, show: false, stockCode: "" })}
          onWithdraw={() => {
            const { price, buySell } = withdrawConfirmation;
            useFastOrderStore.getState().setWithdrawConfirmation({ price: 0, show: false, stockCode: "" });
            void guarded(() => withdrawAt(price, buySell));
          }}
        />
      )}
      <span hidden data-widget={record.id} />
    </div>
  );
}

export default function FastOrderWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? {}) as { stockCode?: string };
  const [text, setText] = useState(data.stockCode ?? "");
  const stock = (data.stockCode ?? "").toUpperCase();
  const choose = (code: string) => {
    const next = code.trim().toUpperCase();
    useWidgetStore.getState().updateItemData({ ...data, stockCode: next }, record.id);
    track("fast_order_stock_searched", { "Stock Symbol": next });
  };
  return (
    <Widget
      id={record.id}
      title="Fast Order"
      width={record.width}
      height={record.height}
      customHeaderRight={
        <>
          <RefreshButton
            onClick={() => {
              track("fast_order_refreshed", { "Stock Symbol": stock });
              emit("RefreshOrderListFast").catch(() => undefined);
            }}
          />
          <OrderConfirmationToggle kind="fast" />
        </>
      }
    >
      <PinLocked>
        <div className="kp-orders">
        <form
          className="kp-orders-bar"
          onSubmit={(e) => {
            e.preventDefault();
            choose(text);
          }}
        >
          <input aria-label="Stock Code" placeholder="Stock Code" className="kp-field" value={text} onChange={(e) => setText(e.target.value.toUpperCase())} />
          <button type="submit" className="kp-button-orange">
            Show
          </button>
        </form>
        <Ladder record={record} stock={stock} />
        </div>
      </PinLocked>
    </Widget>
  );
}

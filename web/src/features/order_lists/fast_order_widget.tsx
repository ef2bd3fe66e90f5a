// The Fast Order: a one-click price ladder for one stock. "+" orders the click quantity at that price
// (lots, a percentage of the chosen balance or of the shares held, or an amount; after the
// confirmation when its switch is on); the user's own orders at a price are dragged to another price
// (one bulk amend) or out of the ladder (one bulk withdrawal). Escape cancels a drag, and a drop on
// its own row sends nothing; an order in flight blocks the next click. The book follows its stream;
// at its wide size a side panel shows the stock's figures, running trade and trade done.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { RefreshButton } from "../../components/common/buttons";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useStream } from "../../context/stores/use_stream";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { emit, listen } from "../../libraries/core";
import { formatAsThousand, numberWithPlusOrMinusThousandFormat } from "../../libraries/format";
import { generateClOrderRef } from "../../libraries/helpers";
import { FastOrderBottomTabs, type BottomTab } from "./fast_order_bottom";
import { FastOrderPositionSummary, FastOrderQuantity, type PositionSummary } from "./fast_order_form";
import { FastOrderSidePanel } from "./fast_order_side";
import { tradingLimitOf } from "./amend_rules";
import { amendOrdersTo, refusalOf, withdrawOrders } from "./order_actions";
import { ownOrdersAt, remainingLots, useOrderListFastStore } from "./order_list_stores";
import {
  candleAt,
  clickLots,
  clickRefusal,
  ladderRows,
  lotShare,
  withLotChanges,
  type Funds,
  type LadderBook,
  type LadderKind,
  type LadderRow,
  type PriceBand,
} from "./fast_order_rules";
import { useFastOrderStore, type FastOrderContent } from "./fast_order_store";
import { FAST_ACTIVE, type OrderRow } from "./order_rows";
import { getFraksi, getOrderBook, getOrderBuyingPowerByStockCode, postAmendTradingLimit, postBuySellOrder } from "../../libraries/commands.generated";

const EMPTY_ROWS: OrderRow[] = [];
export const NARROW = 614;
export const WIDE = 944;

interface Drag {
  side: "B" | "S";
  price: number;
  kind?: LadderKind;
}

const ROW_HEIGHT = 20;

function useLadderData(stock: string, account: string) {
  const [book, setBook] = useState<LadderBook | null>(null);
  const [bands, setBands] = useState<PriceBand[]>([]);
  const [error, setError] = useState<string | null>(null);
  const own = useOrderListFastStore((s) => s.orderList[account]?.[stock] ?? EMPTY_ROWS);
  const reload = useCallback(async () => {
    if (!stock) return;
    try {
      const [answer, fraksi] = await Promise.all([getOrderBook<{ curMsgInfo?: Array<{ obSummary?: LadderBook }> }>(stock, true), getFraksi<{ data?: PriceBand[] }>()]);
      const snapshot = answer?.curMsgInfo?.find((m) => m.obSummary)?.obSummary;
      setBook(snapshot ? withLotChanges(null, snapshot) : null);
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
  // The book's messages over the snapshot: a member a message lacks stays as it was; a message with
  // levels gives each its lots since the book before.
  useStream<Partial<LadderBook>>("subscribe_orderbook_expand", stock ? { stockCode: stock } : null, (batch) =>
    setBook((prev) =>
      batch.reduce<LadderBook | null>((b, m) => {
        const merged = { ...(b ?? ({} as LadderBook)), ...m };
        return "buyOrderBook" in m || "sellOrderBook" in m ? withLotChanges(b, merged) : merged;
      }, prev),
    ),
  );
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

/** The buttons of the ladder's withdraw dialogs. */
function CancelOrWithdraw({ onCancel, onWithdraw }: { onCancel(): void; onWithdraw(): void }) {
  return (
    <div className="kp-orders-bar">
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className="kp-button-orange" onClick={onWithdraw}>
        Withdraw
      </button>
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
      <CancelOrWithdraw onCancel={onCancel} onWithdraw={onWithdraw} />
    </div>
  );
}

function OwnCell({ count, lots, side, price, kind, onDragStart }: { count: number; lots: number; side: "B" | "S"; price: number; kind: LadderKind; onDragStart(d: Drag): void }) {
  if (count === 0) return <span />;
  return (
    <span
      className="kp-ladder-own"
      data-testid={kind === "indicative" ? `own-${side}-${price}-indicative` : `own-${side}-${price}`}
      onPointerDown={(e) => {
        e.preventDefault();
        onDragStart({ side, price, kind });
      }}
    >
      {count} ({formatAsThousand(lots)})
    </span>
  );
}

/** What stands at the hovered price and side, and what a click there adds. */
function HoverCard({ side, price, own, lots, onWithdraw }: { side: "B" | "S"; price: number; own: readonly OrderRow[]; lots: number; onWithdraw(): void }) {
  const mine = ownOrdersAt(own, price, side);
  const shares = mine.reduce((sum, o) => sum + Number(o.ordQty) - Number(o.matchQty), 0);
  return (
    <div className={`kp-fast-hover kp-fast-hover-${side === "B" ? "right" : "left"}`} role="tooltip" data-testid="fast-hover-card">
      {mine.length > 0 && (
        <div className="kp-fast-hover-line">
          <span>Existing Order</span>
          <b>{formatAsThousand(shares * price)}</b>
          <span>({formatAsThousand(shares / 100)} Lot)</span>
          <button type="button" className="kp-button-orange" onClick={onWithdraw}>
            Withdraw
          </button>
        </div>
      )}
      <div className="kp-fast-hover-line">
        <span>Add Order</span>
        <b>{formatAsThousand(price * lots * 100)}</b>
        <span>({formatAsThousand(lots)} Lot)</span>
      </div>
    </div>
  );
}

function WithdrawAll({ side, onCancel, onWithdraw }: { side: string; onCancel(): void; onWithdraw(): void }) {
  const name = side === "B" ? "Buy" : side === "S" ? "Sell" : "";
  const words = (...parts: string[]) => parts.filter(Boolean).join(" ");
  const place = side === "B" ? "kp-at-left" : side === "S" ? "kp-at-right" : "kp-at-centre";
  return (
    <div role="dialog" aria-label={words("Withdraw All", name, "Order")} className={`kp-fast-withdraw-all ${place}`} data-testid="fast-withdraw-all-confirmation">
      <b>{words("Withdraw All", name, "Order")}</b>
      <p>{`${words("Are you sure want to cancel All", name, "order")}?`}</p>
      <CancelOrWithdraw onCancel={onCancel} onWithdraw={onWithdraw} />
    </div>
  );
}

/** The balances and the position that size and bound the ladder's orders, and the figures the form shows. */
function useFunds(account: string, stock: string, own: readonly OrderRow[]) {
  const cashRow = useCashPositionStore((s) => s.cashPosData[account]);
  const positions = useStockPositionStore((s) => s.stockPosData[account]);
  const limit = useFastOrderStore((s) => s.limit);
  const minFeePercent = useFeatureConfig((s) => s.getMinOrderFeePercent());
  const [buyingPower, setBuyingPower] = useState(0);
  const reloadBuyingPower = useCallback(async () => {
    if (!account || !stock) return;
    try {
      const answer = await getOrderBuyingPowerByStockCode<{ tradinglimitmax?: unknown }>(account, stock);
      const max = Number(answer?.tradinglimitmax);
      setBuyingPower(Number.isFinite(max) ? max : 0);
    } catch (e) {
      console.error("Failed invoke get buying power by stock code", e);
    }
  }, [account, stock]);
  useEffect(() => {
    if (!account) return;
    void useCashPositionStore.getState().setCashPosData(account);
    if (!useStockPositionStore.getState().stockPosData[account]) void useStockPositionStore.getState().fetchStockPos(account);
  }, [account]);
  useEffect(() => void reloadBuyingPower(), [reloadBuyingPower]);
  const position = positions?.find((p) => p.instrCode === stock);
  const funds: Funds = {
    cash: Number(cashRow?.cashBalance ?? 0),
    buyingPower: stock ? buyingPower : Number(cashRow?.tradingLimit ?? 0),
    limit,
    sellShares: Number(position?.sellQty ?? 0),
    minFeePercent,
  };
  const done = (side: string) => own.filter((o) => o.buySell === side).reduce((sum, o) => sum + Number(o.matchQty) / 100, 0);
  const summary: PositionSummary = {
    availLots: funds.sellShares / 100,
    doneBuy: done("B"),
    doneSell: done("S"),
    avgPrice: Number(position?.avgPrice ?? 0),
    gainLoss: Number(position?.uglv ?? 0),
    gainLossPct: Number(position?.pct ?? 0),
  };
  return { funds, summary, reloadBuyingPower };
}

const OPEN_STATES = ["OPEN_SESSION_1", "OPEN_SESSION_2", "PRE_OPENING", "PRE_OPEN_NO_CANCEL", "PRE_OPEN_MATCHING"];

/** The session as the ladder reads it: closed (nothing dragged or hovered), pre-closing, greyed out. */
function useLadderSession() {
  const { state, servertime } = useTradeStatusStore((s) => s.tradeStatus);
  const time = Number(servertime) || 0;
  return {
    closed: state === "CLOSED",
    preClosing: state === "BREAK" && (time < 100000 || time > 150000),
    greyed: !!state && !OPEN_STATES.includes(state) && time >= 150000,
    marketTime: state !== "POST_TRADING" && state !== "CLOSED",
  };
}

/** The queue or, in change mode, the lots since the book before. */
function QueueCell({ queue, change, isQueue, has }: { queue: number; change: number; isQueue: boolean; has: boolean }) {
  if (isQueue) return <span className="kp-ladder-queue">{queue ? formatAsThousand(queue) : "-"}</span>;
  if (!has || !change) return <span className="kp-ladder-queue" />;
  return <span className={`kp-ladder-queue ${change > 0 ? "kp-up" : "kp-down"}`}>{numberWithPlusOrMinusThousandFormat(change)}</span>;
}

/** A side's lots at the row with a bar of their share of the side's lots. */
function LotCell({ lots, total, side, bar }: { lots: number; total: number; side: "bid" | "offer"; bar: boolean }) {
  return (
    <span className={`kp-ladder-lot kp-ladder-lot-${side}`}>
      {bar && lots > 0 && <i className="kp-ladder-bar" style={{ width: `${lotShare(lots, total)}%` }} />}
      <b>{lots ? formatAsThousand(lots) : "-"}</b>
    </span>
  );
}

/** The day candle's part at the row: the wick between the day's low and high, the body between open and last. */
function CandleCell({ price, book, drawn }: { price: number; book: LadderBook | null; drawn: boolean }) {
  const c = drawn && book ? candleAt(price, book) : null;
  if (!c) return <span className="kp-ladder-candle" />;
  return (
    <span className="kp-ladder-candle" data-candle={c.body ? (c.rising ? "up" : "down") : "wick"}>
      <i className={`kp-candle-wick ${c.rising ? "kp-up" : "kp-down"}`} />
      {c.body && <i className={`kp-candle-body ${c.rising ? "kp-up" : "kp-down"}`} />}
    </span>
  );
}

interface LadderProps extends WidgetComponentProps {
  stock: string;
  isQueue: boolean;
  onQueue(isQueue: boolean): void;
  onBook(book: LadderBook | null): void;
}

function Ladder({ record, stock, isQueue, onQueue, onBook }: LadderProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const { book, bands, own, error, reload } = useLadderData(stock, account);
  const { funds, summary, reloadBuyingPower } = useFunds(account, stock, own);
  const session = useLadderSession();
  const { orderQty, orderQtyMethod, orderPercentage, orderAmount, limit, content, withdrawConfirmation, showWithdrawAllConfirmation } = useFastOrderStore();
  const [drag, setDrag] = useState<Drag | null>(null);
  const [hover, setHover] = useState<Drag | null>(null);
  const [sending, setSending] = useState(false);
  // Synchronous: a second click in the same turn sees the first one in flight.
  const inFlight = useRef(false);
  const rows: LadderRow[] = useMemo(() => (book ? ladderRows(book, bands, own) : []), [book, bands, own]);
  const ladder = useRef<HTMLDivElement>(null);
  const centred = useRef("");
  // Where the boundary between offers and bids stands against the visible rows.
  const [away, setAway] = useState<"above" | "below" | null>(null);
  useEffect(() => onBook(book), [book, onBook]);
  const hasOffers = rows.some((r) => r.kind === "offer");
  // The boundary stands below the last offer row: that many rows and the header above it.
  const boundaryTop = (rows.findIndex((r) => r.kind !== "offer") + 1 || rows.length + 1) * ROW_HEIGHT;
  const centre = useCallback(() => {
    const el = ladder.current;
    el?.scrollTo?.({ top: Math.max(0, boundaryTop - el.clientHeight / 2), behavior: "smooth" });
  }, [boundaryTop]);
  const lookWhere = useCallback(() => {
    const el = ladder.current;
    if (!el || rows.length === 0) return setAway(null);
    setAway(boundaryTop < el.scrollTop + ROW_HEIGHT ? "above" : boundaryTop > el.scrollTop + el.clientHeight - ROW_HEIGHT ? "below" : null);
  }, [boundaryTop, rows.length]);
  // Once per stock, as soon as its offers stand: the boundary in the middle of the ladder.
  useEffect(() => {
    if (!hasOffers || centred.current === stock) return;
    centred.current = stock;
    centre();
  }, [hasOffers, stock, centre]);
  // Again whenever the ladder's size changes.
  const centreNow = useRef(centre);
  centreNow.current = centre;
  useEffect(() => {
    const el = ladder.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let size = "";
    const ro = new ResizeObserver(() => {
      const now = `${el.clientWidth}x${el.clientHeight}`;
      if (size && now !== size && centred.current) centreNow.current();
      size = now;
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => lookWhere(), [lookWhere]);
  const lotsAt = (side: "B" | "S", price: number) =>
    clickLots({ method: orderQtyMethod, lots: orderQty, percentage: orderPercentage, amount: orderAmount }, side, price, funds);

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
      void reloadBuyingPower();
    }
  }

  function click(side: "B" | "S", price: number) {
    if (inFlight.current) return;
    const lots = lotsAt(side, price);
    const refused = clickRefusal(side, price, lots, funds);
    if (refused) {
      toast.error(refused);
      return;
    }
    track("order_entry_completed", { "Entry Point": "Fast_Order", "Order Type": "Basic", Validity: "0" });
    const value = price * lots * 100;
    const c: FastOrderContent = {
      buySell: side === "B" ? "buy" : "sell",
      limit_selector: side === "S" || funds.cash >= value ? limit : "buying_power",
      ordQty: lots,
      price,
      step: "confirmation",
      stockCode: stock,
      timeInForce: "0",
      valuePrice: value,
    };
    // A buy of the cash that the cash cannot pay but the buying power can is shown first, switch or not.
    const overCash = side === "B" && limit === "cash_available" && value > funds.cash;
    if (asksConfirmation("fast") || overCash) useFastOrderStore.getState().setContent(c);
    else void guarded(() => send(c));
  }

  function confirm(c: FastOrderContent) {
    useFastOrderStore.getState().setContent(null);
    if (c.buySell === "buy" && c.limit_selector === "buying_power" && c.valuePrice > (funds.buyingPower ?? 0)) {
      toast.error("Total Order exceed Buying Power");
      return;
    }
    if (c.buySell === "sell" && c.ordQty * 100 > funds.sellShares) {
      toast.error("Total Lot Order exceed Available Lot");
      return;
    }
    void guarded(() => send(c));
  }

  const targetsOf = (orders: readonly OrderRow[]) => orders.map((o) => ({ orderID: o.ordId, oldCliOrderRef: o.clOrdreff, stockCode: stock, quantity: Number(o.ordQty) }));

  async function amendTo(from: Drag, price: number) {
    const orders = ownOrdersAt(own, from.price, from.side);
    if (orders.length === 0) return;
    if (from.side === "B") {
      const remaining = orders.reduce((sum, o) => sum + Number(o.ordQty) - Number(o.matchQty), 0);
      try {
        const limits = tradingLimitOf(
          await postAmendTradingLimit(JSON.stringify({ clientCode: account, orderID: 0, stockCode: stock, orderQty: remaining, orderPrice: from.price })),
        );
        const ceiling = Math.max(Number(limits?.cash ?? 0), Number(limits?.tradinglimit ?? 0));
        if (price * remaining > ceiling) {
          toast.error("Buying Power not enough");
          return;
        }
      } catch (e) {
        console.error(e);
        toast.error("Error when amend order");
        return;
      }
    }
    await amendOrdersTo(account, price, targetsOf(orders));
  }

  async function withdrawAll(orders: readonly OrderRow[]) {
    if (orders.length === 0) {
      toast.error("Nothing to withdraw!");
      return;
    }
    await withdrawOrders(account, targetsOf(orders), "Error when withdraw order");
    void reloadBuyingPower();
  }

  const activeOf = (side?: string) => own.filter((o) => (!side || o.buySell === side) && FAST_ACTIVE.includes(o.ostatus));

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
          void guarded(() => withdrawAll(ownOrdersAt(own, drag.price, drag.side)));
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

  // Nothing is dragged or hovered while closed; while pre-closing only the indicative rows are.
  const stillAt = (kind: LadderKind) => session.closed || (session.preClosing && kind !== "indicative");
  const startDrag = (d: Drag) => {
    if (unlocked && !stillAt(d.kind ?? "bid")) setDrag(d);
  };
  const sideTotal = (side: "B" | "S") => {
    const mine = activeOf(side);
    return { count: mine.length, lots: remainingLots(mine) };
  };
  const totalBid = rows.reduce((sum, r) => sum + r.bid, 0);
  const totalOffer = rows.reduce((sum, r) => sum + r.offer, 0);
  const askWithdrawAll = (side: "B" | "S" | "") => {
    const mine = activeOf(side || undefined);
    if (mine.length === 0) {
      toast.error("Nothing to withdraw!");
      return;
    }
    const event = side === "B" ? "fast_order_withdraw_all_buy_clicked" : side === "S" ? "fast_order_withdraw_all_sell_clicked" : "fast_order_withdraw_all_clicked";
    const count = side === "B" ? "Open Buy Order Count" : side === "S" ? "Open Sell Order Count" : "Open Order Count";
    track(event, { "Stock Symbol": stock, [count]: mine.length });
    if (asksConfirmation("fast")) useFastOrderStore.getState().setShowWithdrawAllConfirmation({ stockCode: stock, show: true, buySell: side });
    else void guarded(() => withdrawAll(mine));
  };
  const closeWithdrawAll = () => useFastOrderStore.getState().setShowWithdrawAllConfirmation({ stockCode: "", show: false, buySell: "" });

  const plus = (side: "B" | "S", r: LadderRow) => (
    <span
      className="kp-ladder-plus-cell"
      onMouseEnter={() => {
        setHover({ side, price: r.price, kind: r.kind });
        useFastOrderStore.getState().setHover(r.price, side === "B" ? "right" : "left");
      }}
      onMouseLeave={() => setHover(null)}
    >
      <button type="button" className="kp-ladder-plus" aria-label={`${side === "B" ? "Buy" : "Sell"} at ${r.price}`} disabled={sending || !unlocked} onClick={() => click(side, r.price)}>
        +
      </button>
      {hover && hover.side === side && hover.price === r.price && hover.kind === r.kind && !drag && unlocked && !stillAt(r.kind) && (
        <HoverCard side={side} price={r.price} own={own} lots={lotsAt(side, r.price)} onWithdraw={() => void guarded(() => withdrawAll(ownOrdersAt(own, r.price, side)))} />
      )}
    </span>
  );

  return (
    <div className="kp-ladder" data-testid="fast-order" data-dragging={drag ? `${drag.side}-${drag.price}` : ""} style={{ position: "relative" }}>
      <div className="kp-fast-form">
        <FastOrderPositionSummary funds={funds} position={summary} stock={stock} />
        <FastOrderQuantity funds={funds} stock={stock} />
      </div>
      {error && (
        <div role="alert" className="kp-order-error">
          {error}
        </div>
      )}
      <div
        className="kp-ladder-rows"
        data-testid="fast-ladder"
        ref={ladder}
        onScroll={() => {
          setHover(null);
          lookWhere();
        }}
      >
        <div className="kp-ladder-row kp-ladder-head">
          <span>Buy</span>
          <span />
          <QueueToggle isQueue={isQueue} onQueue={onQueue} />
          <span>Lot</span>
          <span>#</span>
          <span>Price</span>
          <span>Lot</span>
          <QueueToggle isQueue={isQueue} onQueue={onQueue} />
          <span />
          <span>Sell</span>
        </div>
        {!book && !error && <div className="kp-order-note">{stock ? "Loading..." : "Choose a stock"}</div>}
        {rows.map((r) => {
          const regular = r.kind !== "indicative";
          return (
            <div
              key={r.key}
              className={`kp-ladder-row kp-ladder-${r.kind}${drag && drag.price !== r.price ? " kp-drop-target" : ""}${session.greyed && regular ? " kp-greyed" : ""}`}
              data-ladder-price={r.price}
              data-ladder-kind={r.kind}
            >
              <OwnCell count={r.ownBuy} lots={r.ownBuyLots} side="B" price={r.price} kind={r.kind} onDragStart={startDrag} />
              {plus("B", r)}
              <QueueCell queue={r.bidQueue} change={r.bidChange} isQueue={isQueue} has={r.bid > 0} />
              <LotCell lots={r.bid} total={totalBid} side="bid" bar={regular} />
              <CandleCell price={r.price} book={book} drawn={regular && !session.greyed} />
              <PriceCell price={r.price} book={book} withChange={regular} />
              <LotCell lots={r.offer} total={totalOffer} side="offer" bar={regular} />
              <QueueCell queue={r.offerQueue} change={r.offerChange} isQueue={isQueue} has={r.offer > 0} />
              {plus("S", r)}
              <OwnCell count={r.ownSell} lots={r.ownSellLots} side="S" price={r.price} kind={r.kind} onDragStart={startDrag} />
            </div>
          );
        })}
        {rows.length > 0 && (
          <div className="kp-ladder-row kp-ladder-foot" data-testid="fast-ladder-total">
            <span>
              {sideTotal("B").count} ({formatAsThousand(sideTotal("B").lots)})
            </span>
            <span />
            <span />
            <span>{formatAsThousand(totalBid)}</span>
            <span />
            <span>TOTAL</span>
            <span>{formatAsThousand(totalOffer)}</span>
            <span />
            <span />
            <span>
              {sideTotal("S").count} ({formatAsThousand(sideTotal("S").lots)})
            </span>
          </div>
        )}
      </div>
      {away && book && (
        <button type="button" className={`kp-ladder-last-marker kp-marker-${away}`} data-testid="fast-last-marker" onClick={centre}>
          {`Last Price ${formatAsThousand(Number(book.last))} ${away === "above" ? "↑" : "↓"}`}
        </button>
      )}
      <div className="kp-orders-bar kp-fast-withdraw" data-testid="fast-withdraw-buttons">
        {(
          [
            ["Withdraw All Buy", "B"],
            ["Withdraw All", ""],
            ["Withdraw All Sell", "S"],
          ] as const
        ).map(([label, side]) => (
          <button key={label} type="button" className="kp-button-orange" disabled={sending || !unlocked || !stock || !session.marketTime} onClick={() => askWithdrawAll(side)}>
            {label}
          </button>
        ))}
      </div>
      {showWithdrawAllConfirmation.show && showWithdrawAllConfirmation.stockCode === stock && (
        <WithdrawAll
          side={showWithdrawAllConfirmation.buySell}
          onCancel={closeWithdrawAll}
          onWithdraw={() => {
            const side = showWithdrawAllConfirmation.buySell;
            closeWithdrawAll();
            void guarded(() => withdrawAll(activeOf(side || undefined)));
          }}
        />
      )}
      {content?.step === "confirmation" && (
        <Confirmation content={content} sending={sending} onCancel={() => useFastOrderStore.getState().setContent(null)} onConfirm={() => confirm(content)} />
      )}
      {withdrawConfirmation.show && withdrawConfirmation.stockCode === stock && (
        <WithdrawAtPrice
          price={withdrawConfirmation.price}
          lots={remainingLots(ownOrdersAt(own, withdrawConfirmation.price, withdrawConfirmation.buySell))}
          onCancel={() => useFastOrderStore.getState().setWithdrawConfirmation({ price: 0, show: false, stockCode: "" })}
          onWithdraw={() => {
            const { price, buySell } = withdrawConfirmation;
            useFastOrderStore.getState().setWithdrawConfirmation({ price: 0, show: false, stockCode: "" });
            void guarded(() => withdrawAll(ownOrdersAt(own, price, buySell)));
          }}
        />
      )}
      <span hidden data-widget={record.id} />
    </div>
  );
}

/** The header of both middle columns: switches them between queues and lot changes. */
function QueueToggle({ isQueue, onQueue }: { isQueue: boolean; onQueue(isQueue: boolean): void }) {
  return (
    <button type="button" className="kp-ladder-toggle" aria-label={isQueue ? "Show lot changes" : "Show queues"} onClick={() => onQueue(!isQueue)}>
      {isQueue ? "Queue" : "+/-"}
    </button>
  );
}

/** The price with its H/O/L letters, coloured against the previous close, and its change in percent. */
function PriceCell({ price, book, withChange }: { price: number; book: LadderBook | null; withChange: boolean }) {
  const prev = Number(book?.close ?? book?.prev ?? 0);
  const colour = !prev || price === prev ? "#ffd420" : price > prev ? "#02b16d" : "#ed1c24";
  const marks = [
    [book?.high, "H", "#02b16d"],
    [book?.open, "O", "#ffd420"],
    [book?.low, "L", "#ed1c24"],
  ].filter(([at]) => Number(at) === price) as Array<[number, string, string]>;
  const pct = prev ? ((price - prev) / prev) * 100 : 0;
  return (
    <span className="kp-ladder-price" style={{ color: colour, fontWeight: book && price === Number(book.last) ? 700 : undefined }}>
      {marks.map(([, letter, c]) => (
        <i key={letter} style={{ color: c }}>
          {letter}
        </i>
      ))}
      {price ? formatAsThousand(price) : "-"}
      {withChange && prev > 0 && <small> ({pct.toFixed(2)})%</small>}
    </span>
  );
}

function Header({ stock, book, onChoose }: { stock: string; book: LadderBook | null; onChoose(code: string): void }) {
  const name = useStockInit((s) => (stock ? s.getStockData(stock)?.stockname : undefined));
  const last = Number(book?.last ?? 0);
  const prev = Number(book?.close ?? book?.prev ?? 0);
  const change = prev ? last - prev : 0;
  const colour = change === 0 ? "#ffd420" : change > 0 ? "#02b16d" : "#ed1c24";
  return (
    <div className="kp-fast-header" data-testid="fast-header">
      <div className="kp-fast-search">
        <SearchStockCode
          placeholder="Stock Code"
          stockOnly
          selectProps={{ defaultInputValue: stock, onChange: (item) => onChoose((item as StockItem | null)?.value ?? "") }}
        />
      </div>
      {name && (
        <span className="kp-fast-name">
          {String(name)}
          <NotationAccelerationWidget stockCode={stock} isCompact hideSyariah />
        </span>
      )}
      {book && last > 0 && (
        <span className="kp-fast-last" style={{ color: colour }} data-testid="fast-last">
          {formatAsThousand(last)} {numberWithPlusOrMinusThousandFormat(change)} ({prev ? `${change > 0 ? "+" : ""}${((change / prev) * 100).toFixed(2)}` : "0.00"})%
        </span>
      )}
    </div>
  );
}

export default function FastOrderWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? {}) as { stockCode?: string; isQueue?: boolean };
  const stock = (data.stockCode ?? "").toUpperCase();
  const account = useAccountStore((s) => s.currentUserId);
  const own = useOrderListFastStore((s) => s.orderList[account]?.[stock] ?? EMPTY_ROWS);
  const [book, setBook] = useState<LadderBook | null>(null);
  const [bottomShown, setBottomShown] = useState(true);
  const lastTab = useRef<BottomTab>("Order_List");
  const wide = record.width >= WIDE;
  const stockNow = useRef(stock);
  stockNow.current = stock;
  useEffect(() => () => track("fast_order_closed", { "Stock Symbol": stockNow.current, "Last Tab Viewed": lastTab.current }), []);
  const choose = (code: string) => {
    const next = code.trim().toUpperCase();
    if (!next || next === stock) return;
    useWidgetStore.getState().updateItemData({ ...data, stockCode: next }, record.id);
    track("fast_order_stock_searched", { "Stock Symbol": next, "Is Margin": useStockInit.getState().getIsMargin(next), "Is Sharia": useStockInit.getState().getIsSyariah(next) });
  };
  const toggleWide = () => {
    track("fast_order_side_panel_toggled", { Action: wide ? "Collapse" : "Expand", "Stock Symbol": stock });
    useWidgetStore.getState().updateSize(record.height, wide ? NARROW : WIDE, record.id);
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
        <div className="kp-orders kp-fast" data-testid="fast-order-widget" data-wide={wide}>
          <div className="kp-fast-main">
            <Header stock={stock} book={book} onChoose={choose} />
            <div className="kp-fast-middle">
              <Ladder
                record={record}
                stock={stock}
                isQueue={!!data.isQueue}
                onQueue={(isQueue) => useWidgetStore.getState().updateItemData({ ...data, isQueue }, record.id)}
                onBook={setBook}
              />
              <button type="button" className="kp-fast-expand" aria-label={wide ? "Hide the side panel" : "Show the side panel"} onClick={toggleWide}>
                {wide ? "‹" : "›"}
              </button>
            </div>
            <FastOrderBottomTabs
              widgetId={record.id}
              account={account}
              stock={stock}
              rows={own}
              shown={bottomShown}
              onShown={setBottomShown}
              onStock={choose}
              onTab={(t) => (lastTab.current = t)}
            />
          </div>
          {wide && <FastOrderSidePanel stock={stock} book={book} />}
        </div>
      </PinLocked>
    </Widget>
  );
}

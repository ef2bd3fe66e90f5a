// One stock's order book: the price block, the day's figures, the bid and offer queue with its
// totals, and a click on a price that starts an order. The single widget, the matrix cells and
// the stock detail draw it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from "react";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { track } from "../../libraries/analytics/analytics";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import type { OrderFormData } from "../../libraries/order_form_data";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { bookRows, bookStore, emptySummary, FRESH_MS, type BookRow, type BookSide, type OrderBookSummary } from "./order_book_store";
import { TabCustom_default } from "../../components/common/tab_custom";
import { TradeBookChart } from "./trade_book_chart";
import { TradeDonePopover } from "./trade_done_popover";
import { TradeDoneBySide } from "./trade_done_views";
import "./quotes.css";

/** How long after a price click the order form opens. */
export const PRICE_CLICK_DELAY_MS = 100;

const PRE_CLOSE = new Set(["PRE_CLOSING", "PRE_CLOSE_NO_CANCEL", "PRE_CLOSE_MATCHING"]);
const QUIET = new Set(["BREAK", "POST_TRADING", "CLOSED"]);

/** Percent change of last against close, 2 decimals; 0 without a last price. */
export const changePercent = (last: number, close: number) => (last && close ? Math.round(((last - close) / close) * 10000) / 100 : 0);

/** Opens (or refills) the buy form for a bid, the sell form for an offer, after the click delay. */
export function openOrderForm(side: "bid" | "offer", data: OrderFormData, origin: string): void {
  const id = side === "bid" ? "stk-buy-order" : "stk-sell-order";
  setTimeout(() => updateActiveWidget({ id, data, replace: true, origin }), PRICE_CLICK_DELAY_MS);
}

/** The summary of a stock, re-read only when its text changes. */
export function useSelectedOrderbook(stockCode: string, allfree: boolean): OrderBookSummary {
  const store = bookStore(allfree);
  const found = store((s) => (stockCode ? s.allStockOrderBook[stockCode] : undefined));
  const text = JSON.stringify(found ?? null);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the summary by value
  return useMemo(() => found ?? emptySummary(stockCode), [text, stockCode]);
}

function PriceBlock({ s }: { s: OrderBookSummary }) {
  const [blink, setBlink] = useState<"up" | "down" | null>(null);
  const last = useRef(s.last);
  useEffect(() => {
    if (last.current && s.last && s.last !== last.current) {
      setBlink(s.last > last.current ? "up" : "down");
      const t = setTimeout(() => setBlink(null), 400);
      last.current = s.last;
      return () => clearTimeout(t);
    }
    last.current = s.last;
  }, [s.last]);
  const change = s.last ? s.last - s.close : 0;
  const color = getColorByDependency(s.last, s.close);
  return (
    <span className={`kp-ob-price${blink ? ` kp-ob-blink-${blink}` : ""}`} style={{ color }} data-testid="ob-last">
      <b>{s.last ? toThousandFormat(s.last) : "-"}</b> {change > 0 ? "+" : ""}
      {toThousandFormat(change)} ({changePercent(s.last, s.close).toFixed(2)}%)
    </span>
  );
}

function PriceInfo({ s }: { s: OrderBookSummary }) {
  const against = (v: number) => ({ color: getColorByDependency(v, s.close) });
  const short = (v: number) => (v ? formatNumber(v) : "-");
  const plain = (v: number) => (v ? toThousandFormat(v) : "-");
  const cells: Array<[string, string, React.CSSProperties?]> = [
    ["Open", plain(s.open), against(s.open)],
    ["High", plain(s.high), against(s.high)],
    ["Low", plain(s.low), against(s.low)],
    ["IEP", plain(s.iep), s.iep > 0 ? against(s.iep) : undefined],
    ["Prev", plain(s.close), against(s.close)],
    ["Avg", plain(Math.floor(s.avgPrice)), against(Math.floor(s.avgPrice))],
    ["Val", short(s.tradeValue)],
    ["IEV", short(s.iev / 100)],
    ["Vol", short(s.tradeVolumeLot)],
    ["Cap", short(s.marketcap)],
    ["ARA", plain(s.ara)],
    ["ARB", plain(s.arb)],
  ];
  return (
    <div className="kp-ob-info">
      {cells.map(([label, value, style]) => (
        <div key={label} className="kp-ob-info-pair">
          <span className="kp-ob-info-label">{label}</span>
          <span className="kp-ob-info-value" style={style} data-testid={`ob-${label.toLowerCase()}`}>
            {value}
          </span>
        </div>
      ))}
    </div>
  );
}

/** Whether the box's content is taller than the box, followed as either changes size. */
function useScrolls(box: RefObject<HTMLElement | null>, shown: boolean): boolean {
  const [scrolls, setScrolls] = useState(false);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || !shown) return;
    const measure = () => setScrolls(el.scrollHeight > el.clientHeight);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    if (el.firstElementChild) ro.observe(el.firstElementChild);
    return () => ro.disconnect();
  }, [box, shown]);
  return scrolls;
}

/** What the search of a free-standing book reports of the stock picked: where it stands for the account and its notations. */
export function stockSearchedProperties(code: string): Record<string, unknown> {
  const stocks = useStockInit.getState();
  const suspended = useSuspendStockListStore.getState().suspendStocks.includes(code);
  const notation = (stocks.getStockDataRemapped(code)?.notationCode.length ?? 0) > 0;
  const account = useAccountStore.getState().currentUserId;
  return {
    "Stock Symbol": code,
    "Is In Portfolio": !!useStockPositionStore.getState().getByClientCodeAndStockCode(account, code),
    "Is Margin": stocks.getIsMargin(code),
    "Is Sharia": stocks.getIsSyariah(code),
    "Has Special Notation": suspended || notation,
    ...(suspended ? { "Special Notation Type": "Suspended" } : notation ? { "Special Notation Type": "Notasi_Khusus" } : {}),
  };
}

export interface OrderBookViewProps {
  stockCode: string;
  widgetId: string;
  allfree?: boolean;
  isQueue?: boolean;
  /** Present: the book may be expanded and compressed by its footer strip. */
  onExpand?(allfree: boolean): void;
  onStockChange?(stockCode: string): void;
  onQueueChange?(isQueue: boolean): void;
  /** The rows it needs, after each snapshot. */
  onRows?(rows: number): void;
  /** Given: a price click goes here instead of opening an order form. */
  onPriceClick?(data: OrderFormData, side: "bid" | "offer"): void;
  /** The widget's analytics (free-standing order books only). */
  tracked?: boolean;
  /** The matrix cell's index. */
  matrixIndex?: number;
  /** Present: the header offers the latest trades, this many rows at most. */
  tradeDoneRows?: number;
  /** The Order Book, Trade Done and Trade Book tabs under the figures. */
  tabs?: boolean;
}

const TABS = [
  ["book", "Order Book", "Order_Book"],
  ["done", "Trade Done", "Trade_Done"],
  ["tradebook", "Trade Book", "Trade_Book"],
] as const;
type Tab = (typeof TABS)[number][0];

export function OrderBookView(props: OrderBookViewProps) {
  const { stockCode, widgetId, allfree = false, isQueue = false, tracked = false } = props;
  const s = useSelectedOrderbook(stockCode, allfree);
  const state = useTradeStatusStore((t) => t.tradeStatus.state);
  const rows = useMemo(() => bookRows(s), [s]);
  const onRows = useRef(props.onRows);
  onRows.current = props.onRows;
  const [tab, setTab] = useState<Tab>("book");
  const shown: Tab = props.tabs ? tab : "book";
  const wrap = useRef<HTMLDivElement>(null);
  const scrolls = useScrolls(wrap, shown === "book");

  // The book of the shown stock and mode; leaving one unlistens it in its own store.
  useEffect(() => {
    if (!stockCode) return;
    let live = true;
    bookStore(allfree)
      .getState()
      .fetch(stockCode, widgetId)
      .then((n) => live && onRows.current?.(n))
      .catch((e: unknown) => console.error("[order book]", e));
    return () => {
      live = false;
      bookStore(allfree).getState().unListenOrderBook(stockCode, widgetId);
    };
  }, [stockCode, allfree, widgetId]);

  // A book whose stream went quiet in trading time is asked again and re-subscribed.
  useCoreEventLatest("CheckLastUpdateOrderbook", () => {
    if (!stockCode || QUIET.has(useTradeStatusStore.getState().tradeStatus.state)) return;
    const store = bookStore(allfree).getState();
    const at = store.allStockOrderBook[stockCode]?.time;
    if (at !== undefined && Date.now() - at <= FRESH_MS) return;
    store.unListenOrderBook(stockCode, widgetId);
    store.fetch(stockCode, widgetId).then((n) => onRows.current?.(n), (e: unknown) => console.error("[order book]", e));
  });

  // The level a press began on: its click is that level's, even when the book has moved under the
  // pointer before the release (the rows are the book's places, not its prices).
  const pressed = useRef<{ td: EventTarget; cell: BookSide } | null>(null);
  const click = (side: "bid" | "offer", shown: BookSide, td: EventTarget) => {
    const cell = pressed.current?.td === td ? pressed.current.cell : shown;
    pressed.current = null;
    if (!cell.present || !stockCode) return;
    const data: OrderFormData = { stockCode, ordPrice: cell.price };
    if (props.onPriceClick) props.onPriceClick(data, side);
    else openOrderForm(side, data, widgetId);
  };
  const toggleQueue = () => {
    props.onQueueChange?.(!isQueue);
    if (tracked) track("order_book_column_toggled", { "Column View": isQueue ? "Change" : "Queue", "Stock Symbol": stockCode });
  };
  const bidTotal = rows.reduce((a, r) => a + (r.indicative ? 0 : r.bid.quantity), 0);
  const offerTotal = rows.reduce((a, r) => a + (r.indicative ? 0 : r.offer.quantity), 0);
  const dark = PRE_CLOSE.has(state);
  const filler = Math.max(0, 10 - rows.length);

  const changeCell = (cell: BookSide) => {
    if (isQueue) return cell.present ? (cell.queue ? toThousandFormat(cell.queue) : "-") : "";
    if (!cell.present || !cell.lotChange) return "";
    return `${cell.lotChange > 0 ? "+" : ""}${toThousandFormat(cell.lotChange)}`;
  };
  const lotCell = (cell: BookSide) => (cell.present ? (cell.quantity ? toThousandFormat(cell.quantity) : "-") : "");
  // The lot's share of its side's total: a 1 px bar along the cell's foot, from the middle of the
  // book outwards. A background, not an element of its own: a positioned bar would make every lot
  // cell a paint layer of its own, which the page then sorts and paints on every tick.
  const lotBar = (which: "bid" | "offer", cell: BookSide, total: number, indicative: boolean): CSSProperties | undefined => {
    if (indicative || cell.quantity <= 0 || total <= 0) return undefined;
    const colour = which === "bid" ? "#E0342B" : "#00A807";
    return {
      backgroundImage: `linear-gradient(${colour}, ${colour})`,
      backgroundSize: `${Math.round((cell.quantity / total) * 100)}% 1px`,
      backgroundPosition: which === "bid" ? "right bottom" : "left bottom",
      backgroundRepeat: "no-repeat",
    };
  };

  // A side's change (or queue), lot and price cells, drawn outwards from the middle of the row.
  const sideCells = (which: "bid" | "offer", r: BookRow) => {
    const cell = r[which];
    const align = which === "bid" ? "kp-ob-right" : "kp-ob-left";
    const onClick = (e: React.MouseEvent) => click(which, cell, e.currentTarget);
    const onPointerDown = (e: React.PointerEvent) => {
      pressed.current = { td: e.currentTarget, cell };
    };
    const cells = [
      <td
        key="change"
        className={`${align} kp-ob-click`}
        style={isQueue ? undefined : { color: getColorByDependency(cell.lotChange, 0) }}
        onPointerDown={onPointerDown}
        onClick={onClick}
      >
        {changeCell(cell)}
      </td>,
      <td
        key="lot"
        className={`${align} kp-ob-click kp-ob-lot`}
        style={lotBar(which, cell, which === "bid" ? bidTotal : offerTotal, r.indicative)}
        onPointerDown={onPointerDown}
        onClick={onClick}
        data-testid={`ob-${which}-lot`}
      >
        {lotCell(cell)}
      </td>,
      <td
        key="price"
        className="kp-ob-centre kp-ob-click"
        style={{ color: getColorByDependency(cell.price, s.close) }}
        onPointerDown={onPointerDown}
        onClick={onClick}
        data-testid={`ob-${which}-price`}
      >
        {cell.present ? (cell.price ? toThousandFormat(cell.price) : "-") : ""}
      </td>,
    ];
    return which === "bid" ? cells : cells.reverse();
  };

  return (
    <div className="kp-ob" data-testid="order-book" data-stock={stockCode}>
      {props.onStockChange && (
        <div className="kp-ob-header">
          <div className="kp-ob-search">
            <SearchStockCode
              placeholder="Stock Code"
              stockOnly
              selectProps={{
                defaultInputValue: stockCode,
                onChange: (v) => {
                  const code = (v as StockItem | null)?.value ?? "";
                  if (code && code !== stockCode) {
                    props.onStockChange?.(code);
                    if (tracked) track("order_book_stock_searched", stockSearchedProperties(code));
                  }
                },
              }}
            />
          </div>
          {stockCode && <NotationAccelerationWidget stockCode={stockCode} />}
          {stockCode && <PriceBlock s={s} />}
          {props.tradeDoneRows !== undefined && (
            <TradeDonePopover
              stockCode={stockCode}
              listenerName={`${widgetId}-trade-done${props.matrixIndex !== undefined ? `-${props.matrixIndex}` : ""}`}
              capacity={props.tradeDoneRows}
            />
          )}
        </div>
      )}
      <PriceInfo s={s} />
      {props.tabs && (
        <div className="kp-ob-tabs" role="tablist" aria-label="Order book views">
          {TABS.map(([id, label, tracked_]) => (
            <TabCustom_default
              key={id}
              selected={shown === id}
              onClick={() => {
                if (id === tab) return;
                setTab(id);
                if (tracked) track("order_book_tab_switched", { Tab: tracked_, "Stock Symbol": stockCode });
              }}
            >
              {label}
            </TabCustom_default>
          ))}
        </div>
      )}
      {shown === "done" && <TradeDoneBySide stockCode={stockCode} tracked={tracked} />}
      {shown === "tradebook" && (stockCode ? <TradeBookChart stockCode={stockCode} /> : <div className="kp-ob-hint">Choose a stock to see its trade book</div>)}
      {shown === "book" && (
      <div ref={wrap} className={`kp-ob-table-wrap${scrolls ? " kp-ob-scrolls" : ""}`}>
        <table className="kp-ob-table">
          <thead>
            <tr>
              <th className="kp-ob-right kp-ob-toggle" onClick={toggleQueue}>
                {isQueue ? "Queue" : "+/-"}
              </th>
              <th className="kp-ob-right">Lot</th>
              <th className="kp-ob-centre">Bid</th>
              <th className="kp-ob-centre">Offer</th>
              <th className="kp-ob-left">Lot</th>
              <th className="kp-ob-left kp-ob-toggle" onClick={toggleQueue}>
                {isQueue ? "Queue" : "+/-"}
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => (
              <tr key={i} className={`${r.indicative ? "kp-ob-indicative" : ""}${dark && !r.indicative ? " kp-ob-dark" : ""}`} data-testid="ob-row">
                {sideCells("bid", r)}
                {sideCells("offer", r)}
              </tr>
            ))}
            {Array.from({ length: filler }, (_, i) => (
              <tr key={`empty-${i}`} className="kp-ob-empty">
                <td colSpan={6} />
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={2} className="kp-ob-right" data-testid="ob-total-bid">
                {toThousandFormat(s.totalBidQuantity)}
              </td>
              <td colSpan={2} className="kp-ob-centre">
                <b>TOTAL</b>
              </td>
              <td colSpan={2} className="kp-ob-left" data-testid="ob-total-offer">
                {toThousandFormat(s.totalOfferQuantity)}
              </td>
            </tr>
          </tfoot>
        </table>
        {!stockCode && <div className="kp-ob-hint">Choose a stock to see its order book</div>}
      </div>
      )}
      {shown === "book" && props.onExpand && stockCode && (
        <button
          type="button"
          className="kp-ob-expand"
          onClick={() => {
            props.onExpand?.(!allfree);
            if (tracked) track("order_book_expanded", { Action: allfree ? "Collapse" : "Expand", "Stock Symbol": stockCode });
          }}
        >
          <span className="kp-ob-expand-text">{allfree ? "⌃ Compress Bid Offer ⌃" : "⌄ Expand All Bid Offer ⌄"}</span>
        </button>
      )}
    </div>
  );
}

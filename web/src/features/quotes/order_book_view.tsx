// One stock's order book: the price block, the day's figures, the bid and offer queue with its
// totals, and a click on a price that starts an order. The single widget, the matrix cells and
// the stock detail draw it.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { track } from "../../libraries/analytics/analytics";
import type { OrderFormData } from "../../libraries/order_form_data";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { BookDrawing, FIGURE_LABELS } from "./order_book_drawing";
import { bookStore, emptySummary, FRESH_MS, type BookSide, type OrderBookSummary } from "./order_book_store";
import { TabCustom_default } from "../../components/common/tab_custom";
import { TradeBookChart } from "./trade_book_chart";
import { TradeDonePopover } from "./trade_done_popover";
import { TradeDoneBySide } from "./trade_done_views";
import "./quotes.css";

/** How long after a price click the order form opens. */
export const PRICE_CLICK_DELAY_MS = 100;

const PRE_CLOSE = new Set(["PRE_CLOSING", "PRE_CLOSE_NO_CANCEL", "PRE_CLOSE_MATCHING"]);
const QUIET = new Set(["BREAK", "POST_TRADING", "CLOSED"]);

export { changePercent } from "./order_book_drawing";

/** Opens (or refills) the buy form for a bid, the sell form for an offer, after the click delay. */
export function openOrderForm(side: "bid" | "offer", data: OrderFormData, origin: string): void {
  const id = side === "bid" ? "stk-buy-order" : "stk-sell-order";
  setTimeout(() => updateActiveWidget({ id, data, replace: true, origin }), PRICE_CLICK_DELAY_MS);
}

/**
 * One figure of a stock's summary (the empty one's when none is held), re-read only when it
 * changes: a tick of the book's levels renders nothing that shows its price.
 */
export function useSelectedOrderbook<T>(stockCode: string, allfree: boolean, pick: (summary: OrderBookSummary) => T): T {
  const store = bookStore(allfree);
  return store((s) => pick((stockCode ? s.allStockOrderBook[stockCode] : undefined) ?? emptySummary(stockCode)));
}

// The price block and the day's figures: their texts and colours are the drawing's.
function PriceBlock({ at }: { at: RefObject<HTMLSpanElement | null> }) {
  return <span ref={at} className="kp-ob-price" data-testid="ob-last" />;
}

function PriceInfo({ at }: { at: RefObject<HTMLDivElement | null> }) {
  return (
    <div ref={at} className="kp-ob-info">
      {FIGURE_LABELS.map((label) => (
        <div key={label} className="kp-ob-info-pair">
          <span className="kp-ob-info-label">{label}</span>
          <span className="kp-ob-info-value" data-figure={label} data-testid={`ob-${label.toLowerCase()}`} />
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
  const state = useTradeStatusStore((t) => t.tradeStatus.state);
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

  // The book's texts and colours, drawn in place from its store: a tick renders nothing.
  const drawing = useRef<BookDrawing | null>(null);
  drawing.current ??= new BookDrawing();
  const body = useRef<HTMLTableSectionElement>(null);
  const totalBid = useRef<HTMLTableCellElement>(null);
  const totalOffer = useRef<HTMLTableCellElement>(null);
  const figures = useRef<HTMLDivElement>(null);
  const price = useRef<HTMLSpanElement>(null);
  const dark = PRE_CLOSE.has(state);
  useLayoutEffect(() => {
    const d = drawing.current!;
    d.setParts({ body: body.current, totalBid: totalBid.current, totalOffer: totalOffer.current, figures: figures.current, price: price.current });
    d.setLook({ isQueue, dark });
    d.draw(bookStore(allfree).getState().allStockOrderBook[stockCode] ?? emptySummary(stockCode));
  });
  useLayoutEffect(() => {
    const store = bookStore(allfree);
    const d = drawing.current!;
    return store.subscribe((t) => d.draw(t.allStockOrderBook[stockCode] ?? emptySummary(stockCode)));
  }, [allfree, stockCode]);
  useEffect(() => () => drawing.current?.dispose(), []);

  // The level a press began on: its click is that level's, even when the book has moved under the
  // pointer before the release (the rows are the book's places, not its prices).
  const pressed = useRef<{ td: Element; cell: BookSide } | null>(null);
  const rowCell = (e: React.SyntheticEvent) => (e.target as Element).closest?.("td") ?? null;
  const onPointerDown = (e: React.PointerEvent) => {
    const td = rowCell(e);
    const cell = td && drawing.current!.sideAt(td);
    pressed.current = td && cell ? { td, cell } : null;
  };
  const onClick = (e: React.MouseEvent) => {
    const td = rowCell(e);
    const which = td && drawing.current!.whichAt(td);
    const shownCell = td && drawing.current!.sideAt(td);
    if (!td || !which || !shownCell) return;
    const cell = pressed.current?.td === td ? pressed.current.cell : shownCell;
    pressed.current = null;
    if (!cell.present || !stockCode) return;
    const data: OrderFormData = { stockCode, ordPrice: cell.price };
    if (props.onPriceClick) props.onPriceClick(data, which);
    else openOrderForm(which, data, widgetId);
  };
  const toggleQueue = () => {
    props.onQueueChange?.(!isQueue);
    if (tracked) track("order_book_column_toggled", { "Column View": isQueue ? "Change" : "Queue", "Stock Symbol": stockCode });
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
          {stockCode && <PriceBlock at={price} />}
          {props.tradeDoneRows !== undefined && (
            <TradeDonePopover
              stockCode={stockCode}
              listenerName={`${widgetId}-trade-done${props.matrixIndex !== undefined ? `-${props.matrixIndex}` : ""}`}
              capacity={props.tradeDoneRows}
            />
          )}
        </div>
      )}
      <PriceInfo at={figures} />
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
          <tbody ref={body} onPointerDown={onPointerDown} onClick={onClick} />
          <tfoot>
            <tr>
              <td ref={totalBid} colSpan={2} className="kp-ob-right" data-testid="ob-total-bid" />
              <td colSpan={2} className="kp-ob-centre">
                <b>TOTAL</b>
              </td>
              <td ref={totalOffer} colSpan={2} className="kp-ob-left" data-testid="ob-total-offer" />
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

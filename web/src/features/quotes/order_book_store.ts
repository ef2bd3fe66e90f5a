// The order books of the page: the normal book (best levels) and the expanded book (every level),
// one summary per stock shared by every window, with the widgets that show each stock. A window
// holds one stream per stock while any widget of it shows that stock; the sweep ends the streams of
// widgets that are gone. Snapshots go to the other windows; stream ticks stay in the window that
// received them, since every window showing a book follows its stream itself.
import type { CommandName } from "../../libraries/commands.generated";
import type { PageStore } from "../../context/stores/store_kit";
import { sharedStoreWithTicks } from "../../context/stores/shared_with_ticks";
import { useMarketCapStore } from "../../context/stores/market_cap_store";
import { joinStream } from "../../context/stores/stream_hub";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getOrderBook } from "../../libraries/commands.generated";

export interface BookLevel {
  price: number;
  quantity: number;
  queue: number;
  lotChange?: number;
}

export interface IndicativeLevel {
  price: number;
  lot: number;
  queue: number;
}

export interface OrderBookSummary {
  boardCode: string;
  secCode: string;
  bestBidQuantity: number;
  bestBidPrice: number;
  bestOfferQuantity: number;
  bestOfferPrice: number;
  totalBidQuantity: number;
  totalOfferQuantity: number;
  last: number;
  high: number;
  low: number;
  close: number;
  open: number;
  change: number;
  changePct: number;
  tradeValue: number;
  tradeFreq: number;
  avgPrice: number;
  tradeVolumeLot: number;
  iep: number;
  iev: number;
  ara: number;
  arb: number;
  buyOrderBook: BookLevel[];
  sellOrderBook: BookLevel[];
  buyIndicativeOB: IndicativeLevel[];
  sellIndicativeOB: IndicativeLevel[];
  /** Unix ms of the last refresh; unset on the empty summary. */
  time?: number;
  marketcap: number;
}

export interface Listened {
  stockCode: string;
  widgetId: string;
}

/** A book is fresh this long after its last refresh: no snapshot is asked for it. */
export const FRESH_MS = 10_000;
/** How often the streams of closed widgets are looked for. */
export const SWEEP_MS = 5_000;
/** The matrix shows one stock in several cells under its one widget id. */
export const MATRIX_ID = "stk-matrix-order-book";
/** The kinds whose widgets show order books: their streams live while one of them is open. */
export const BOOK_KINDS = [
  "stk-buy-order",
  "stk-sell-order",
  "stk-amend-order",
  "stk-withdraw-order",
  "stk-stock-detail",
  "stk-order-book",
  MATRIX_ID,
  "stk-fast-order",
];

const emptyOf = (): OrderBookSummary => ({
  boardCode: "",
  secCode: "",
  bestBidQuantity: 0,
  bestBidPrice: 0,
  bestOfferQuantity: 0,
  bestOfferPrice: 0,
  totalBidQuantity: 0,
  totalOfferQuantity: 0,
  last: 0,
  high: 0,
  low: 0,
  close: 0,
  open: 0,
  change: 0,
  changePct: 0,
  tradeValue: 0,
  tradeFreq: 0,
  avgPrice: 0,
  tradeVolumeLot: 0,
  iep: 0,
  iev: 0,
  ara: 0,
  arb: 0,
  buyOrderBook: [],
  sellOrderBook: [],
  buyIndicativeOB: [],
  sellIndicativeOB: [],
  marketcap: 0,
});

// One empty summary per code, handed out on every read: a view comparing by identity sees no change.
const empties = new Map<string, OrderBookSummary>();
export function emptySummary(stockCode: string): OrderBookSummary {
  let found = empties.get(stockCode);
  if (!found) {
    found = Object.freeze(emptyOf()) as OrderBookSummary;
    empties.set(stockCode, found);
  }
  return found;
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/**
 * The new summary over the stored one: members the message lacks stay, and every level gets its lot
 * change against the stored level of the same price (bid levels first), its whole quantity when no
 * stored level has it, 0 when nothing was stored.
 */
export function mergeSummary(prev: OrderBookSummary | undefined, next: Partial<OrderBookSummary>): OrderBookSummary {
  const base = prev ?? emptyOf();
  const merged = { ...base, ...next } as OrderBookSummary;
  const stored = prev ? [...list<BookLevel>(prev.buyOrderBook), ...list<BookLevel>(prev.sellOrderBook)] : null;
  const changed = (levels: BookLevel[]) =>
    levels.map((l) => {
      if (!stored) return { ...l, lotChange: 0 };
      const same = stored.find((s) => s.price === l.price);
      return { ...l, lotChange: l.quantity - (same ? same.quantity : 0) };
    });
  merged.buyOrderBook = changed(list<BookLevel>(merged.buyOrderBook));
  merged.sellOrderBook = changed(list<BookLevel>(merged.sellOrderBook));
  merged.buyIndicativeOB = list<IndicativeLevel>(merged.buyIndicativeOB);
  merged.sellIndicativeOB = list<IndicativeLevel>(merged.sellIndicativeOB);
  return merged;
}

const sum = (values: number[]) => values.reduce((a, b) => a + (Number(b) || 0), 0);

/** The snapshot's totals: the levels' quantities plus the indicative lots of each side. */
export function withTotals(s: OrderBookSummary, marketcap: number, now: number): OrderBookSummary {
  return {
    ...s,
    totalBidQuantity: sum(s.buyOrderBook.map((l) => l.quantity)) + sum(s.buyIndicativeOB.map((l) => l.lot)),
    totalOfferQuantity: sum(s.sellOrderBook.map((l) => l.quantity)) + sum(s.sellIndicativeOB.map((l) => l.lot)),
    marketcap,
    time: now,
  };
}

/** The rows the expanded book needs: the longer side with its indicative entries that have a lot, at least 10. */
export function expandedRowCount(s: OrderBookSummary): number {
  const bids = s.buyOrderBook.length + s.buyIndicativeOB.filter((l) => l.lot > 0).length;
  const offers = s.sellOrderBook.length + s.sellIndicativeOB.filter((l) => l.lot > 0).length;
  return Math.max(bids, offers, 10);
}

export interface BookSide {
  price: number;
  quantity: number;
  queue: number;
  lotChange: number;
  present: boolean;
}

export interface BookRow {
  bid: BookSide;
  offer: BookSide;
  indicative: boolean;
}

const side = (l: BookLevel | undefined): BookSide =>
  l ? { price: l.price, quantity: l.quantity, queue: l.queue, lotChange: l.lotChange ?? 0, present: true } : { price: 0, quantity: 0, queue: 0, lotChange: 0, present: false };
const indicativeSide = (l: IndicativeLevel | undefined): BookSide =>
  l ? { price: l.price, quantity: l.lot, queue: l.queue, lotChange: 0, present: true } : side(undefined);

/** The list's rows: bid level i beside offer level i, after one indicative row while an indicative price stands. */
export function bookRows(s: OrderBookSummary): BookRow[] {
  const rows: BookRow[] = [];
  const hasIndicative = s.buyIndicativeOB.some((l) => l.price > 0) || s.sellIndicativeOB.some((l) => l.price > 0);
  if (hasIndicative) rows.push({ bid: indicativeSide(s.buyIndicativeOB[0]), offer: indicativeSide(s.sellIndicativeOB[0]), indicative: true });
  const n = Math.max(s.buyOrderBook.length, s.sellOrderBook.length);
  for (let i = 0; i < n; i++) {
    const bid = side(s.buyOrderBook[i]);
    const offer = side(s.sellOrderBook[i]);
    rows.push({ bid, offer, indicative: hasIndicative && bid.queue === 0 && offer.queue === 0 });
  }
  return rows;
}

/** The single widget's height for its rows, within the canvas. */
export function bookHeight(rows: number, canvasHeight: number | null): number {
  return Math.min(172 + Math.max(rows, 10) * 20, canvasHeight ?? 346);
}

/** Every listener entry but one of the pair (the matrix) or all of them (any other widget). */
export function withoutListener(listened: readonly Listened[], pair: Listened): Listened[] {
  const equal = (l: Listened) => l.stockCode === pair.stockCode && l.widgetId === pair.widgetId;
  if (pair.widgetId === MATRIX_ID && listened.filter(equal).length > 1) {
    const i = listened.findIndex(equal);
    return [...listened.slice(0, i), ...listened.slice(i + 1)];
  }
  return listened.filter((l) => !equal(l));
}

/** The entries whose widget is no longer among the open book widgets. */
export function staleListeners(listened: readonly Listened[], openIds: ReadonlySet<string>): Listened[] {
  return listened.filter((l) => !openIds.has(l.widgetId));
}

export interface OrderBookState {
  allStockOrderBook: Record<string, OrderBookSummary>;
  listened: Listened[];
  /** Resolves with the rows the widget is sized for. */
  fetch(stockCode: string, widgetId: string, fetchOnly?: boolean): Promise<number>;
  /** A frame's stream messages of one stock, merged in order; kept in this window. */
  setOrderBook(stockCode: string, messages: ReadonlyArray<Partial<OrderBookSummary>>): void;
  unListenOrderBook(stockCode: string, widgetId: string): void;
  unlistenAll(): void;
  /** Ends the streams of widgets that are no longer open; the stock screen's periodic clean-up. */
  sweep(openIds: ReadonlySet<string>): void;
  /** This window's stream count (tests, debugging). */
  streamCount(): number;
}

interface BookSettings {
  name: string;
  all: boolean;
  stream: CommandName;
  rows(s: OrderBookSummary): number;
}

type Answer = { curMsgInfo?: Array<{ obSummary?: Partial<OrderBookSummary> | null }> } | null;

/** The ids of the visible book widgets in every window (the listener list is shared by them all). */
export function openBookWidgetIds(): Set<string> {
  const ids = new Set<string>();
  for (const r of useWidgetStore.getState().widgetData) {
    if (!r.is_hidden && BOOK_KINDS.some((k) => r.id === k || r.id.startsWith(`${k}-`))) ids.add(r.id);
  }
  return ids;
}

export function createOrderBookStore(settings: BookSettings): PageStore<OrderBookState> {
  // This window's streams, by stock.
  const streams = new Map<string, Promise<(() => Promise<void>) | null>>();
  let sweeper: ReturnType<typeof setInterval> | undefined;
  const store = sharedStoreWithTicks<OrderBookState>(
    settings.name,
    (s) => ({ allStockOrderBook: s.allStockOrderBook, listened: s.listened }),
    (set, get, setLocal) => {
      const endStream = (code: string) => {
        const held = streams.get(code);
        streams.delete(code);
        held?.then((leave) => leave?.()).catch((e: unknown) => console.error(`[order book] ${code}`, e));
        if (streams.size === 0 && sweeper !== undefined) {
          clearInterval(sweeper);
          sweeper = undefined;
        }
      };
      const subscribe = (code: string) => {
        if (streams.has(code)) return;
        const joined = joinStream<Partial<OrderBookSummary>>(settings.stream, { stockCode: code }, (batch) => {
          get().setOrderBook(code, batch);
        }).catch((e: unknown) => {
          // Not subscribed: the next snapshot (the watchdog's) tries again.
          console.error(`[order book] subscribe ${code}`, e);
          if (streams.get(code) === joined) streams.delete(code);
          return null;
        });
        streams.set(code, joined);
        sweeper ??= setInterval(() => get().sweep(openBookWidgetIds()), SWEEP_MS);
      };
      return {
        allStockOrderBook: {},
        listened: [],
        async fetch(stockCode, widgetId, fetchOnly = false) {
          const stored = get().allStockOrderBook[stockCode];
          let summary = stored;
          if (!stored || stored.time === undefined || Date.now() - stored.time > FRESH_MS) {
            await useMarketCapStore.getState().fetchMarketCap([stockCode]).catch(() => undefined);
            let fetched: Partial<OrderBookSummary> | null;
            try {
              const answer = await getOrderBook<Answer>(stockCode, settings.all);
              fetched = answer?.curMsgInfo?.[0]?.obSummary ?? {};
            } catch (e) {
              console.error(`Failed to fetch the order book of ${stockCode}:`, e);
              fetched = null;
            }
            const base = fetched === null ? (stored ?? emptyOf()) : mergeSummary(stored, { ...emptyOf(), ...fetched });
            const marketcap = useMarketCapStore.getState().getByStockCode(stockCode).marketcap ?? 0;
            summary = withTotals({ ...base, secCode: base.secCode || stockCode }, marketcap, Date.now());
            set((s) => ({ allStockOrderBook: { ...s.allStockOrderBook, [stockCode]: summary! } }));
          }
          if (!fetchOnly) {
            subscribe(stockCode);
            const pair = { stockCode, widgetId };
            set((s) => ({
              listened:
                widgetId === MATRIX_ID
                  ? [...s.listened, pair]
                  : [...s.listened.filter((l) => l.stockCode !== stockCode || l.widgetId !== widgetId), pair],
            }));
          }
          return settings.rows(summary ?? emptySummary(stockCode));
        },
        setOrderBook(code, messages) {
          const books = messages.filter((m) => m && typeof m === "object");
          if (books.length === 0) return;
          setLocal((s) => {
            let merged = s.allStockOrderBook[code];
            for (const m of books) merged = mergeSummary(merged, { ...m, secCode: code });
            return { allStockOrderBook: { ...s.allStockOrderBook, [code]: merged } };
          });
        },
        unListenOrderBook(stockCode, widgetId) {
          if (!stockCode) return;
          const listened = get().listened;
          if (listened.filter((l) => l.stockCode === stockCode).length === 1) endStream(stockCode);
          set({ listened: withoutListener(listened, { stockCode, widgetId }) });
        },
        unlistenAll() {
          for (const l of [...get().listened]) get().unListenOrderBook(l.stockCode, l.widgetId);
        },
        sweep(openIds) {
          for (const l of staleListeners(get().listened, openIds)) get().unListenOrderBook(l.stockCode, l.widgetId);
          // A stream whose stock nobody shows any more (its entries left in another window).
          for (const code of [...streams.keys()]) if (!get().listened.some((l) => l.stockCode === code)) endStream(code);
        },
        streamCount: () => streams.size,
      };
    },
    // The books this window streams are its own and newer than another window's copy.
    (state, received) => {
      const books = { ...(received.allStockOrderBook ?? state.allStockOrderBook) };
      for (const code of streams.keys()) {
        const own = state.allStockOrderBook[code];
        if (own) books[code] = own;
      }
      return { ...state, ...received, allStockOrderBook: books };
    },
  );
  return store;
}

// A test names its own store, so that no other store of the page shares its channel.
export const createNormalBookStore = (name = "orderbook_state") =>
  createOrderBookStore({ name, all: false, stream: "subscribe_orderbook", rows: () => 10 });
export const createExpandedBookStore = (name = "orderbook_expanded_state") =>
  createOrderBookStore({ name, all: true, stream: "subscribe_orderbook_expand", rows: expandedRowCount });

export const useOrderbookStore = createNormalBookStore();
export const useOrderbookExpandedStore = createExpandedBookStore();

/** The store of a mode: the expanded book when `allfree`. */
export const bookStore = (allfree: boolean) => (allfree ? useOrderbookExpandedStore : useOrderbookStore);

// The order lists of the current account (basic by page, advanced, split, market), the trade list
// of a date range, and the price ladder's lists, each shared between the page's windows.
import { pageStore } from "../../context/stores/store_kit";
import { sessionTableStorage } from "../../context/database";
import {
  FAST_ACTIVE,
  mergeRows,
  rowsOf,
  todaysTrades,
  toLotRow,
  type AdvancedOrderRow,
  type OrderRow,
  type SplitOrderRow,
  type TradeRow,
} from "./order_rows";
import { formatDate } from "../../components/pickers/date_rules";
import { getActiveOrderList, getAdvancedOrderListStock, getFastOrderList, getMarketOrderListStock, getOrderListSplitSmartStock, getOrderListStock, getOrderListStockPaging, getTradeListStock } from "../../libraries/commands.generated";

type Raw = Record<string, unknown>;
const byOrderId = (r: OrderRow) => r.ordId;

// ---------------------------------------------------------------- basic orders

export interface OrderListState {
  orderList: OrderRow[];
  page: number;
  isEnd: boolean;
  loading: boolean;
  isScrollLoading: boolean;
  activeOrderList: OrderRow[];
  fetchOrderList(account: string, page?: number): Promise<void>;
  fetchAllOrderList(account: string): Promise<void>;
  fetchActiveOrderList(account: string): Promise<void>;
  reset(): void;
}

const EMPTY_ORDER_LIST = { orderList: [], loading: false, page: 0, isEnd: false, isScrollLoading: false };

/** "YYYYMMDD HH:mm:ss" as epoch seconds in the local clock; 0 for another text. */
function stampSeconds(date: unknown, time: unknown): number {
  const d = String(date ?? "");
  const t = /^(\d\d):(\d\d):(\d\d)$/.exec(String(time ?? ""));
  if (!/^\d{8}$/.test(d) || !t) return 0;
  const at = new Date(Number(d.slice(0, 4)), Number(d.slice(4, 6)) - 1, Number(d.slice(6, 8)), Number(t[1]), Number(t[2]), Number(t[3]));
  return Math.floor(at.getTime() / 1000);
}

/** An open order of the active list as the basic table reads it. */
export function activeRow(r: Raw, account: string): OrderRow {
  const volume = Number(r.volume ?? 0);
  const done = Number(r.volumeDone ?? 0);
  const price = Number(r.price ?? 0);
  return {
    ordId: String(r.id ?? ""),
    relTime: stampSeconds(r.orderDate, r.orderTime),
    stockcode: String(r.stockCode ?? ""),
    buySell: String(r.bs ?? ""),
    ostatus: String(r.orderStatus ?? ""),
    ordQty: volume,
    matchQty: done,
    ordPrice: price,
    matchValue: done * 100 * price,
    avgPrice: 0,
    lotsize: 100,
    exchordid: String(r.idx ?? ""),
    accno: account,
    ordertype: "0",
    clOrdreff: String(r.orderReff ?? ""),
    orderPeriod: Number(r.orderPeriod ?? 0),
    remark: String(r.message ?? ""),
  };
}

export const useOrderListStore = pageStore<OrderListState>(
  { name: "order_list_store", persist: true, share: true },
  (set, get) => {
    // Every load that replaces the list (its first page, the whole list, a reset) opens a new round.
    // Answers arrive in any order: one of an earlier round would put back a list older than the one
    // shown (an amended order at its old price, the latest orders gone), and a page fetched before a
    // reload would land after the reload's first page, out of its place. Such answers are dropped.
    let round = 0;
    // The same for the active list: the answer for an account switched away from, or one from before
    // a sign-in, would show another account's orders to act on; nor do they stand while the new
    // account's list loads.
    let activeRound = 0;

    async function loadAll(account: string, mine: number): Promise<void> {
      try {
        const rows = rowsOf<Raw>(await getOrderListStock(account), "releaseDirectInfo").map(toLotRow);
        if (mine === round) set({ orderList: rows, isEnd: true });
      } catch (e) {
        console.error("Failed invoke get order list stock", e);
      } finally {
        // The first page it overtook no longer clears the mark.
        if (mine === round) set({ loading: false });
      }
    }

    return {
      ...EMPTY_ORDER_LIST,
      activeOrderList: [],
      fetchOrderList: async (account, page = 1) => {
        const first = page <= 1;
        // A new round ends the paging of the one before: its pages in flight no longer count.
        const mine = first ? ++round : round;
        set(first ? { loading: true, isScrollLoading: false } : { isScrollLoading: true });
        try {
          const rows = rowsOf<Raw>(await getOrderListStockPaging(account, page), "releaseDirectInfo").map(toLotRow);
          if (mine !== round) return;
          if (first) {
            set({ orderList: rows, page: 1, isEnd: rows.length === 0 });
          } else if (page > get().page + 1) {
            // The pages before it are not in: appending it would leave a gap that no scroll fills.
            return;
          } else if (rows.length === 0) {
            set({ isEnd: true });
          } else {
            // A page can repeat a row of the one before when new orders came in between.
            set({ orderList: mergeRows(get().orderList, rows, byOrderId), page: Math.max(get().page, page) });
          }
        } catch (e) {
          if (mine !== round) return;
          console.error("Failed invoke get order list stock paging", e);
          await loadAll(account, mine);
        } finally {
          if (mine === round) set(first ? { loading: false } : { isScrollLoading: false });
        }
      },
      fetchAllOrderList: (account) => loadAll(account, ++round),
      fetchActiveOrderList: async (account) => {
        const mine = ++activeRound;
        if (get().activeOrderList.some((o) => o.accno !== account)) set({ activeOrderList: [] });
        try {
          const rows = rowsOf<Raw>(await getActiveOrderList(account), "data").map((r) => activeRow(r, account));
          if (mine === activeRound) set({ activeOrderList: rows });
        } catch (e) {
          console.error("Failed invoke get active order list", e);
        }
      },
      reset: () => {
        round++;
        activeRound++;
        set({ ...EMPTY_ORDER_LIST, activeOrderList: [] });
      },
    };
  },
);

// ---------------------------------------------------------------- advanced, split and market orders

interface ListState<Row> {
  rows: Row[];
  loading: boolean;
  error: string | null;
  fetch(account: string): Promise<void>;
  clear(): void;
}

/** A list loaded whole: a failure keeps the rows shown and says so. */
function wholeList<Row>(
  name: string,
  load: (account: string) => Promise<Row[]>,
  failLog: string,
  persist: boolean | { storage: typeof sessionTableStorage } = true,
) {
  return pageStore<ListState<Row>>({ name, persist, share: true }, (set) => ({
    rows: [],
    loading: false,
    error: null,
    fetch: async (account) => {
      set({ loading: true });
      try {
        set({ rows: await load(account), loading: false, error: null });
      } catch (e) {
        console.error(failLog, e);
        set({ loading: false, error: failLog.replace(/^Failed invoke/, "Failed to load") });
      }
    },
    clear: () => set({ rows: [], error: null }),
  }));
}

export const useAdvanceOrderListStore = wholeList<AdvancedOrderRow>(
  "advance_order_list_store",
  async (account) =>
    rowsOf<AdvancedOrderRow>(await getAdvancedOrderListStock(account), "advancedOrderInfo").map((r) => ({
      ...r,
      ordValue: Number(r.ordQty) * Number(r.ordPrice),
    })),
  "Failed invoke get advanced order list stock",
);

export const useOrderListSmartStore = wholeList<SplitOrderRow>(
  "order_list_smart_store",
  async (account) => rowsOf<SplitOrderRow>(await getOrderListSplitSmartStock(account), "data"),
  "Failed invoke get order list split smart stock",
);

/** A split order's sent lots from the stream; an order the list does not hold is left alone. */
export function applySplitUpdate(rows: readonly SplitOrderRow[], update: { orderId: string; sendVolume: number }): SplitOrderRow[] {
  if (!rows.some((r) => r.orderno === update.orderId)) return rows as SplitOrderRow[];
  return rows.map((r) => (r.orderno === update.orderId ? { ...r, done: update.sendVolume, doneshares: update.sendVolume * 100 } : r));
}

export const useOrderListMarketStore = wholeList<OrderRow>(
  "order_list_market_store",
  async (account) => rowsOf<Raw>(await getMarketOrderListStock(account), "releaseDirectInfo").map(toLotRow),
  "Failed invoke get market order list stock",
  { storage: sessionTableStorage },
);

// ---------------------------------------------------------------- trades

export const TRADE_PAGE_SIZE = 20;

export interface TradeListState {
  tradeList: TradeRow[];
  page: number;
  dateFrom: Date;
  dateTo: Date;
  loading: boolean;
  isEndOfData: boolean;
  setRange(from: Date, to: Date): void;
  nextPage(): void;
  fetchTradeList(account: string, today?: Date): Promise<void>;
}

const digits = (d: Date) => formatDate(d, "yyyyMMdd");

/** The trades of a history answer as the table reads them. */
function tradeRow(r: Raw): TradeRow {
  return {
    tradeDate: String(r.tradeDate ?? ""),
    tradeTime: String(r.tradeTime ?? ""),
    clientID: String(r.clientID ?? ""),
    stockID: String(r.stockID ?? ""),
    buySell: String(r.buySell ?? ""),
    tradeVolume: Number(r.tradeVolume ?? 0),
    tradePrice: Number(r.tradePrice ?? 0),
    amount: Number(r.amount ?? 0),
  };
}

export const useTradeListStore = pageStore<TradeListState>({ name: "trade_list_store", share: { partialize: (s) => ({ tradeList: s.tradeList, page: s.page, loading: s.loading, isEndOfData: s.isEndOfData }) } }, (set, get) => ({
  tradeList: [],
  page: 1,
  dateFrom: new Date(),
  dateTo: new Date(),
  loading: false,
  isEndOfData: false,
  setRange: (dateFrom, dateTo) => set({ dateFrom, dateTo, page: 1, isEndOfData: false }),
  nextPage: () => set({ page: get().page + 1 }),
  fetchTradeList: async (account, today = new Date()) => {
    const { dateFrom, dateTo, page } = get();
    set({ loading: true });
    try {
      let todays: TradeRow[] = [];
      if (digits(dateTo) === digits(today) && page === 1) {
        todays = todaysTrades(rowsOf<OrderRow>(await getOrderListStock(account), "releaseDirectInfo"));
      }
      const rows = rowsOf<Raw>(await getTradeListStock(account, digits(dateFrom), digits(dateTo), TRADE_PAGE_SIZE, page), "data").map(tradeRow);
      if (rows.length === 0) {
        set(page === 1 ? { tradeList: todays, isEndOfData: true } : { isEndOfData: true });
      } else {
        set({ tradeList: page === 1 ? [...todays, ...rows] : [...get().tradeList, ...rows] });
      }
    } catch (e) {
      console.error("Failed invoke get trade list stock", e);
      set({ isEndOfData: true });
    } finally {
      set({ loading: false });
    }
  },
}));

// ---------------------------------------------------------------- the price ladder's lists

export interface OrderListFastState {
  /** account → stock → the stock's orders of the day (shares). */
  orderList: Record<string, Record<string, OrderRow[]>>;
  fetch(account: string, stock: string): Promise<void>;
}

export const useOrderListFastStore = pageStore<OrderListFastState>({ name: "order_list_fast_store", share: true }, (set, get) => {
  // The ladder reloads its list on every order action and stream message, and answers arrive in any
  // order: one asked for before an amend, answered after the list that holds it, would take the
  // order's mark back to its old price. Only the latest load of an account's stock is kept.
  const rounds = new Map<string, number>();
  return {
    orderList: {},
    fetch: async (account, stock) => {
      const key = `${account}\n${stock}`;
      const mine = (rounds.get(key) ?? 0) + 1;
      rounds.set(key, mine);
      const rows = rowsOf<OrderRow>(await getFastOrderList(account, stock), "releaseDirectInfo");
      if (rounds.get(key) !== mine) return;
      const all = get().orderList;
      set({ orderList: { ...all, [account]: { ...all[account], [stock]: rows } } });
    },
  };
});

/** The account's own open orders of the stock at the price (shares). */
export function ownOrdersAt(rows: readonly OrderRow[] | undefined, price: number, side?: string): OrderRow[] {
  return (rows ?? []).filter((r) => FAST_ACTIVE.includes(r.ostatus) && Number(r.ordPrice) === price && (!side || r.buySell === side));
}

export const remainingLots = (rows: readonly OrderRow[]) => rows.reduce((sum, r) => sum + (Number(r.ordQty) - Number(r.matchQty)) / 100, 0);

// The running trade: the market's trades newest first, kept to the filter and the chosen stocks,
// shared by every window; the stream is each window's own, and so are its trades: they stay in the
// window that received them, and while it streams the same stocks its own rows hold over another
// window's. While
// paused the history pages in from the server behind the last shown row.
import { invoke } from "../../libraries/core";
import type { PageStore } from "../../context/stores/store_kit";
import { sharedStoreWithTicks } from "../../context/stores/shared_with_ticks";
import { joinStream } from "../../context/stores/stream_hub";
import {
  DEFAULT_FILTER,
  EXTRA_ROWS,
  historyQuery,
  mapApiDataToLiveTradeData,
  maxRowFromHeight,
  nativeFilter,
  type HistoryRow,
  type LiveTradeFilter,
  type TradeRow,
} from "./live_trade_rules";
import { setLiveTradeFilter } from "../../libraries/commands.generated";

export type FilterType = "all" | "portfolio" | "watchlist" | "single";

export interface LiveTradeOptions {
  type: FilterType;
  value: string;
  watchlistName?: string;
}

export interface LiveTradeState {
  filterType: FilterType;
  filter: LiveTradeFilter;
  isPlaying: boolean;
  liveTradeData: TradeRow[];
  maxRowCount: number;
  filterStocks: string[];
  loading: boolean;
  isReachEnd: boolean;
  highlightBigLot?: number;
  highlightBigValue?: number;
  setMaxRowFromHeight(height: number): void;
  /** Hands the filter to the native stream filter and starts again from the newest rows. */
  applyFilter(filter: LiveTradeFilter): Promise<void>;
  /** The chosen stocks (empty: the whole market): the same as applyFilter with them. */
  setStocks(filterType: FilterType, stocks: string[]): Promise<void>;
  setHighlights(bigLot: number | undefined, bigValue: number | undefined): void;
  fetchLiveTrade(): Promise<void>;
  fetchLiveTradeMore(lastTradeNo: string): Promise<void>;
  fetchInitialLiveTradeThenSubscribe(): Promise<void>;
  pause(): void;
  play(): Promise<void>;
  unsubscribeLiveTrade(): void;
  /** Whether this window holds the stream. */
  subscribed(): boolean;
}

type HistoryAnswer = { latestTradeDetail?: HistoryRow[] } | null;

/** Stream messages are lists of rows; a message of one row is taken too. */
export function streamRows(batch: unknown[]): TradeRow[] {
  const rows: TradeRow[] = [];
  for (const message of batch) {
    const list = Array.isArray(message) ? message : Array.isArray((message as { data?: unknown })?.data) ? (message as { data: unknown[] }).data : [message];
    for (const r of list) if (r && typeof r === "object" && "code" in r) rows.push(r as TradeRow);
  }
  return rows;
}

/**
 * The rows after a stream batch, as if each message had been put in front in turn: the batch's last
 * message on top, each message's rows in their own order; cut to the rows kept; the same list when
 * the batch holds no trade.
 */
export function withStreamRows(rows: TradeRow[], batch: unknown[], keep: number): TradeRow[] {
  const fresh = streamRows([...batch].reverse());
  return fresh.length === 0 ? rows : [...fresh, ...rows].slice(0, keep);
}

/** A test names its own store, so that no other store of the page shares its channel. */
export function createLiveTradeStore(name = "live_trade_state"): PageStore<LiveTradeState> {
  let leave: Promise<(() => Promise<void>) | null> | null = null;
  let starting: Promise<void> | null = null;
  return sharedStoreWithTicks<LiveTradeState>(
    name,
    (s) => ({ filterType: s.filterType, liveTradeData: s.liveTradeData, maxRowCount: s.maxRowCount, filterStocks: s.filterStocks }),
    (set, get, setLocal) => {
      const keep = () => get().maxRowCount + EXTRA_ROWS;
      const sendFilter = async () => {
        try {
          await setLiveTradeFilter(nativeFilter(get().filter), get().filterStocks);
        } catch (e) {
          console.error("Failed to set the live trade filter:", e);
        }
      };
      return {
        filterType: "all",
        filter: DEFAULT_FILTER,
        isPlaying: false,
        liveTradeData: [],
        maxRowCount: 0,
        filterStocks: [],
        loading: false,
        isReachEnd: false,
        setMaxRowFromHeight: (height) => set({ maxRowCount: maxRowFromHeight(height) }),
        async applyFilter(filter) {
          set({ filter });
          await sendFilter();
          await get().fetchInitialLiveTradeThenSubscribe();
        },
        async setStocks(filterType, stocks) {
          set({ filterType, filterStocks: stocks });
          if (stocks.length === 1 && stocks[0] === "---") set({ liveTradeData: [] });
          await sendFilter();
          await get().fetchInitialLiveTradeThenSubscribe();
        },
        setHighlights: (highlightBigLot, highlightBigValue) => set({ highlightBigLot, highlightBigValue }),
        async fetchLiveTrade() {
          set({ loading: true });
          try {
            const answer = await invoke<HistoryAnswer>("get_live_trade", historyQuery(get().filter, get().filterStocks, keep()));
            set({ liveTradeData: mapApiDataToLiveTradeData(answer?.latestTradeDetail ?? []).slice(0, keep()), isReachEnd: false });
          } catch (e) {
            console.error("Failed to fetch live trades:", e);
          } finally {
            set({ loading: false });
          }
        },
        async fetchLiveTradeMore(lastTradeNo) {
          set({ loading: true });
          try {
            const answer = await invoke<HistoryAnswer>("get_live_trade", historyQuery(get().filter, get().filterStocks, EXTRA_ROWS, lastTradeNo));
            const more = mapApiDataToLiveTradeData(answer?.latestTradeDetail ?? []);
            if (more.length === 0) set({ isReachEnd: true });
            else set((s) => ({ liveTradeData: [...s.liveTradeData, ...more], maxRowCount: s.maxRowCount + more.length }));
          } catch (e) {
            console.error("Failed to fetch more live trades:", e);
          } finally {
            set({ loading: false });
          }
        },
        fetchInitialLiveTradeThenSubscribe() {
          starting ??= (async () => {
            get().unsubscribeLiveTrade();
            await get().fetchLiveTrade();
            const joined = joinStream<unknown>("subscribe_live_trade", {}, (batch) => {
              const before = get().liveTradeData;
              const after = withStreamRows(before, batch, get().maxRowCount + EXTRA_ROWS);
              if (after !== before) setLocal({ liveTradeData: after });
            }).catch((e: unknown) => {
              console.error("[Live Trade] Subscription error:", e);
              return null;
            });
            leave = joined;
            set({ isPlaying: true });
            await joined;
          })().finally(() => {
            starting = null;
          });
          return starting;
        },
        pause() {
          if (!get().isPlaying) return;
          set({ isPlaying: false });
          get().unsubscribeLiveTrade();
        },
        async play() {
          set({ isPlaying: true });
          if (!leave) await get().fetchInitialLiveTradeThenSubscribe();
        },
        unsubscribeLiveTrade() {
          const held = leave;
          leave = null;
          held?.then((l) => l?.()).catch((e: unknown) => console.error("[Live Trade] unsubscribe", e));
        },
        subscribed: () => leave !== null,
      };
    },
    (state, received) => {
      // Another window's choice of stocks starts the list again from its rows.
      const sameStocks = received.filterType === state.filterType && JSON.stringify(received.filterStocks) === JSON.stringify(state.filterStocks);
      return leave !== null && sameStocks ? { ...state, ...received, liveTradeData: state.liveTradeData } : { ...state, ...received };
    },
  );
}

export const useLiveTradeStore = createLiveTradeStore();

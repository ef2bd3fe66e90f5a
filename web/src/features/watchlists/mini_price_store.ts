// Intraday mini price lines of the stocks that widgets show, per window. Loaded in batches,
// extended with the points after the last one known, refreshed every minute during the sessions.
import { invoke } from "../../libraries/core";
import { localDateText } from "../../libraries/reference/local_time";
import type { PageStore } from "../../context/stores/store_kit";
import { pageStore } from "../../context/stores/store_kit";
import { useSuspendStockListStore, type SuspendStockListState } from "../../context/stores/stock_list_stores";
import { useTradeStatusStore, type TradeStatusState } from "../../context/stores/trade_status_store";

export const SESSION_END_TIME = 160200;
export const BATCH_DEBOUNCE_MS = 300;
export const REFRESH_INTERVAL_MS = 60_000;
export const REFRESH_SESSIONS = ["PRE_OPENING", "PRE_OPEN_MATCHING", "PRE_OPEN_NO_CANCEL", "OPEN_SESSION_1", "OPEN_SESSION_2"];

export interface MiniPrice {
  prices: number[];
  basePrice: number;
  lastTime: string | null;
  fetchDate: string;
}

interface AnswerPoint {
  time?: string | number;
  chl?: string;
}

interface AnswerStock {
  stock?: string;
  stnl?: number | string;
  node?: AnswerPoint[];
  points?: AnswerPoint[];
}

const timeNumber = (t: unknown) => Number(String(t ?? "").replace(/\D/g, "")) || 0;
const pointsOf = (s: AnswerStock): AnswerPoint[] => (Array.isArray(s.node) ? s.node : Array.isArray(s.points) ? s.points : []);
const firstNumber = (chl: unknown) => Number(String(chl ?? "").split(",")[0]) || 0;

/** The in-session part of an answer: its prices (relative to basePrice) and the time of its last point. */
export function readMiniPoints(stock: AnswerStock, basePrice: number): { prices: number[]; lastTime: string | null } {
  const points = pointsOf(stock);
  const inSession = points.filter((p) => timeNumber(p.time) <= SESSION_END_TIME);
  const last = points[points.length - 1];
  const lastTime = last && timeNumber(last.time) <= SESSION_END_TIME ? String(last.time) : null;
  return { prices: inSession.map((p) => basePrice + firstNumber(p.chl)), lastTime };
}

const toNumber = (v: unknown): number | undefined => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : undefined;
};

export interface MiniPriceState {
  stockData: Record<string, MiniPrice>;
  loading: boolean;
  activeStockCounts: Record<string, number>;
  visibleStocksByWidget: Record<string, Set<string>>;
  pendingRequests: Set<string>;
  fetchMiniPriceMulti(codes: string[]): Promise<void>;
  requestFetch(code: string): void;
  registerStock(code: string): void;
  unregisterStock(code: string): void;
  setVisibleStocks(widgetId: string, codes: string[]): void;
  clearVisibleStocks(widgetId: string): void;
  getPrices(code: string): number[];
  getBasePrice(code: string): number;
  clearCache(): void;
}

export const createMiniPriceStore = (
  suspended: PageStore<SuspendStockListState> = useSuspendStockListStore,
  tradeStatus: PageStore<TradeStatusState> = useTradeStatusStore,
) =>
  pageStore<MiniPriceState>({ name: "mini_price_state" }, (set, get) => {
    let batchTimer: ReturnType<typeof setTimeout> | null = null;
    let refreshTimer: ReturnType<typeof setInterval> | null = null;
    let stopWatchingStatus: (() => void) | null = null;

    const visibleUnion = () => {
      const all = new Set<string>();
      for (const codes of Object.values(get().visibleStocksByWidget)) for (const c of codes) all.add(c);
      return [...all];
    };
    const inSession = () => REFRESH_SESSIONS.includes(tradeStatus.getState().tradeStatus.state);
    const recheck = () => {
      const want = Object.keys(get().activeStockCounts).length > 0 && inSession();
      if (want && !refreshTimer) {
        refreshTimer = setInterval(() => void get().fetchMiniPriceMulti(visibleUnion()), REFRESH_INTERVAL_MS);
      } else if (!want && refreshTimer) {
        clearInterval(refreshTimer);
        refreshTimer = null;
      }
    };
    const startWatching = () => {
      if (stopWatchingStatus) return;
      stopWatchingStatus = tradeStatus.subscribe((s, before) => {
        if (s.tradeStatus.state === before.tradeStatus.state) return;
        recheck();
        if (inSession() && Object.keys(get().activeStockCounts).length > 0) void get().fetchMiniPriceMulti(visibleUnion());
      });
      recheck();
    };
    const stopWatching = () => {
      stopWatchingStatus?.();
      stopWatchingStatus = null;
      recheck();
    };

    return {
      stockData: {},
      loading: false,
      activeStockCounts: {},
      visibleStocksByWidget: {},
      pendingRequests: new Set(),

      async fetchMiniPriceMulti(codes) {
        const today = localDateText();
        if (Object.values(get().stockData).some((d) => d.fetchDate !== today)) set({ stockData: {} });
        const isSuspended = suspended.getState().getSuspendStatus;
        const wanted = [...new Set(codes.map((c) => c.toUpperCase()))].filter((c) => c && !isSuspended(c));
        if (wanted.length === 0) return;
        const stored = get().stockData;
        const fresh = wanted.filter((c) => !stored[c]?.lastTime);
        const updates = wanted.filter((c) => stored[c]?.lastTime);
        const ask = (list: string[], after?: string[]) =>
          list.length === 0
            ? Promise.resolve<AnswerStock[]>([])
            : invoke<{ data?: AnswerStock[] }>(
                "get_mini_price_multi",
                after
                  ? { stockCodes: list.map((c) => c.toLowerCase()).join("|"), listAfterTime: after.join("|") }
                  : { stockCodes: list.map((c) => c.toLowerCase()).join("|") },
              ).then((a) => (Array.isArray(a?.data) ? a.data : []));
        set({ loading: true });
        try {
          const [freshAnswer, updateAnswer] = await Promise.all([
            ask(fresh),
            ask(updates, updates.map((c) => stored[c].lastTime ?? "")),
          ]);
          const merged: Record<string, MiniPrice> = {};
          for (const s of freshAnswer) {
            const code = String(s.stock ?? "").toUpperCase();
            if (!fresh.includes(code)) continue;
            const basePrice = toNumber(s.stnl) ?? 0;
            const read = readMiniPoints(s, basePrice);
            merged[code] = {
              basePrice,
              prices: read.prices.length > 0 ? [basePrice, ...read.prices] : [],
              lastTime: read.lastTime,
              fetchDate: today,
            };
          }
          const current = get().stockData;
          for (const s of updateAnswer) {
            const code = String(s.stock ?? "").toUpperCase();
            const kept = current[code];
            if (!updates.includes(code) || !kept || pointsOf(s).length === 0) continue;
            const basePrice = toNumber(s.stnl) ?? kept.basePrice;
            const read = readMiniPoints(s, basePrice);
            merged[code] = {
              basePrice,
              prices: [...kept.prices, ...read.prices],
              lastTime: read.lastTime ?? kept.lastTime,
              fetchDate: today,
            };
          }
          set((st) => ({ stockData: { ...st.stockData, ...merged }, loading: false }));
        } catch (e) {
          console.error("Failed to fetch mini price:", e);
          set({ loading: false });
        }
      },

      requestFetch(code) {
        const key = code.toUpperCase();
        if ((get().stockData[key]?.prices.length ?? 0) > 0) return;
        set((s) => ({ pendingRequests: new Set([...s.pendingRequests, key]) }));
        if (batchTimer) clearTimeout(batchTimer);
        batchTimer = setTimeout(() => {
          batchTimer = null;
          const codes = [...get().pendingRequests];
          set({ pendingRequests: new Set() });
          void get().fetchMiniPriceMulti(codes);
        }, BATCH_DEBOUNCE_MS);
      },

      registerStock(code) {
        const key = code.toUpperCase();
        const first = Object.keys(get().activeStockCounts).length === 0;
        set((s) => ({ activeStockCounts: { ...s.activeStockCounts, [key]: (s.activeStockCounts[key] ?? 0) + 1 } }));
        if (first) startWatching();
      },
      unregisterStock(code) {
        const key = code.toUpperCase();
        const counts = { ...get().activeStockCounts };
        if (!(key in counts)) return;
        counts[key] -= 1;
        if (counts[key] <= 0) delete counts[key];
        set({ activeStockCounts: counts });
        if (Object.keys(counts).length === 0) stopWatching();
      },
      setVisibleStocks: (widgetId, codes) =>
        set((s) => ({
          visibleStocksByWidget: { ...s.visibleStocksByWidget, [widgetId]: new Set(codes.map((c) => c.toUpperCase())) },
        })),
      clearVisibleStocks: (widgetId) =>
        set((s) => {
          const next = { ...s.visibleStocksByWidget };
          delete next[widgetId];
          return { visibleStocksByWidget: next };
        }),
      getPrices: (code) => get().stockData[code.toUpperCase()]?.prices ?? [],
      getBasePrice: (code) => get().stockData[code.toUpperCase()]?.basePrice ?? 0,
      clearCache: () => set({ stockData: {} }),
    };
  });

export const useMiniPriceStore = createMiniPriceStore();

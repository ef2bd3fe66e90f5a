// Domestic indices of one window: IHSG, LQ45 and KOMPAS100 quotes, the index chart, and the live
// one-minute candle that extends the IHSG chart between loads.
import { useIhsgStore, type IhsgData, type IhsgState } from "../../context/stores/ihsg_store";
import type { PageStore } from "../../context/stores/store_kit";
import { pageStore } from "../../context/stores/store_kit";
import { joinStream } from "../../context/stores/stream_hub";
import { getIndexChartData } from "./api/index_chart_data";
import { getIhsgInitData, getIndexDomesticQuote, getLastDateMarketInfo } from "../../libraries/commands.generated";

export interface IndexDomestic {
  code: string;
  name: string;
  subTitle: string;
  last: number;
  open: number;
  high: number;
  low: number;
  prev: number;
  chg: number;
  chgpct: number;
}

export interface ChartPoint {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  value: number;
  change: number;
  changePct: number;
  statusColor: string;
}

export const CHART_RED = "#F23645";
export const CHART_GREEN = "#26A69A";
export const CHART_YELLOW = "#FFC107";
export const CANDLE_INTERVAL_MS = 60_000;
export const CANDLE_STALE_MS = 90_000;
export const MAX_CHART_POINTS = 480;

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === "object" ? (v as Rec) : {});
const n0 = (v: unknown): number => {
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v))) return Number(v);
  return 0;
};

const colourAgainst = (close: number, first: number) =>
  close < first ? CHART_RED : close > first ? CHART_GREEN : CHART_YELLOW;

/** The chart points of an answer, coloured and measured against the first close. */
export function toChartPoints(answer: unknown): ChartPoint[] {
  if (!Array.isArray(answer)) return [];
  const raw = answer.filter(
    (e): e is Rec => !!e && typeof e === "object" && typeof (e as Rec).time === "number" && typeof (e as Rec).close === "number",
  );
  if (raw.length === 0) return [];
  const first = raw[0].close as number;
  return raw.map((e, i) => {
    const close = e.close as number;
    const base = { time: e.time as number, open: n0(e.open), high: n0(e.high), low: n0(e.low), close, value: n0(e.value ?? close) };
    if (first === 0) return { ...base, change: 0, changePct: 0, statusColor: CHART_YELLOW };
    const change = i === 0 ? 0 : close - first;
    return { ...base, change, changePct: i === 0 ? 0 : (change / first) * 100, statusColor: colourAgainst(close, first) };
  });
}

/** New points replace old ones of the same time; the result is sorted by time. */
export function mergeChartPoints(old: readonly ChartPoint[], fresh: readonly ChartPoint[]): ChartPoint[] {
  if (fresh.length === 0) return [];
  if (old.length === 0) return [...fresh];
  const byTime = new Map<number, ChartPoint>();
  for (const p of old) byTime.set(p.time, p);
  for (const p of fresh) byTime.set(p.time, p);
  return [...byTime.values()].sort((a, b) => a.time - b.time);
}

/** "DD-MM-YYYY" as a local date, or null when it is not a valid date. */
export function parseMarketDate(text: unknown): Date | null {
  const m = /^(\d{2})-(\d{2})-(\d{4})$/.exec(String(text ?? "").trim());
  if (!m) return null;
  const [day, month, year] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(year, month - 1, day);
  return d.getFullYear() === year && d.getMonth() === month - 1 && d.getDate() === day ? d : null;
}

const seconds = (d: Date) => Math.floor(d.getTime() / 1000);
const shifted = (now: Date, f: (d: Date) => void) => {
  const d = new Date(now.getTime());
  f(d);
  return d;
};

/** The request of get_index_chart_data for a period, in the local clock. */
export function chartRequestParams(
  symbol: string,
  period: string,
  now: Date,
  tradingDay: Date,
): { symbol: string; resolution: string; from: number; to: number } {
  const upper = symbol.toUpperCase();
  if (period === "1D") {
    const y = tradingDay.getFullYear();
    const m = tradingDay.getMonth();
    const d = tradingDay.getDate();
    return { symbol: upper, resolution: "1", from: seconds(new Date(y, m, d - 1, 16, 10, 0)), to: seconds(new Date(y, m, d, 16, 0, 0)) };
  }
  const back: Record<string, (d: Date) => void> = {
    "1W": (d) => d.setDate(d.getDate() - 7),
    "1M": (d) => d.setMonth(d.getMonth() - 1),
    "3M": (d) => d.setMonth(d.getMonth() - 3),
    "1Y": (d) => d.setFullYear(d.getFullYear() - 1),
    "3Y": (d) => d.setFullYear(d.getFullYear() - 3),
    "5Y": (d) => d.setFullYear(d.getFullYear() - 5),
  };
  const from = shifted(now, back[period] ?? back["1M"]);
  return { symbol: upper, resolution: period === "1W" ? "1H" : "1D", from: seconds(from), to: seconds(now) };
}

async function tradingDay(): Promise<Date> {
  try {
    const answer = await getLastDateMarketInfo();
    const text = typeof answer === "string" ? answer : rec(answer).data;
    return parseMarketDate(text) ?? new Date();
  } catch (e) {
    console.warn("Failed to fetch market info : ", e);
    return new Date();
  }
}

export async function loadChartData(symbol: string, period: string): Promise<ChartPoint[]> {
  const params = chartRequestParams(symbol, period, new Date(), period === "1D" ? await tradingDay() : new Date());
  return toChartPoints(await getIndexChartData(params));
}

function indexEntry(code: string, name: string, subTitle: string, d: Rec): IndexDomestic {
  return {
    code,
    name,
    subTitle,
    last: n0(d.last),
    open: n0(d.open),
    high: n0(d.high),
    low: n0(d.low),
    prev: n0(d.prev),
    chg: n0(d.chg),
    chgpct: n0(d.chgpct),
  };
}

type Leave = () => Promise<void> | void;

interface IndexDomesticData {
  indexDomestics: IndexDomestic[];
  isLoading: boolean;
  error: string | null;
  chartData: ChartPoint[];
  chartLoading: boolean;
  chartError: string | null;
  isChartSilentUpdate: boolean;
  chartBuffer: ChartPoint | null;
  selectedChartSymbol: string;
  selectedPeriod: string;
  subscriptions: { ihsg: Leave | null; kompas100: Leave | null; lq45: Leave | null };
}

export interface IndexDomesticState extends IndexDomesticData {
  fetchIndexDomestic(userid: string): Promise<void>;
  fetchChartData(symbol: string, period: string, isRetry?: boolean): Promise<void>;
  silentRefreshChartData(symbol: string, period: string): Promise<void>;
  startChartBuffer(): void;
  stopChartBuffer(): void;
  subscribeIhsg(): void;
  unsubscribeIhsg(): Promise<void>;
  subscribeKompas100(): Promise<void>;
  unsubscribeKompas100(): Promise<void>;
  subscribeLq45(): Promise<void>;
  unsubscribeLq45(): Promise<void>;
  setSelectedChartSymbol(symbol: string): void;
  setSelectedPeriod(period: string): void;
  clearIndexDomestic(): Promise<void>;
}

/** A store with nothing loaded and no stream joined; also what clearing goes back to. */
const emptyIndexDomestic = (): IndexDomesticData => ({
  indexDomestics: [],
  isLoading: false,
  error: null,
  chartData: [],
  chartLoading: false,
  chartError: null,
  isChartSilentUpdate: false,
  chartBuffer: null,
  selectedChartSymbol: "IHSG",
  selectedPeriod: "1D",
  subscriptions: { ihsg: null, kompas100: null, lq45: null },
});

export const createIndexDomesticStore = (ihsg: PageStore<IhsgState> = useIhsgStore) =>
  pageStore<IndexDomesticState>({ name: "index_domestic_state" }, (set, get) => {
    let timer: ReturnType<typeof setInterval> | null = null;
    let lastTick = 0;

    const feedCandle = (d: IhsgData) => {
      if (!timer || get().selectedChartSymbol.toLowerCase() !== "ihsg") return;
      lastTick = Date.now();
      const b = get().chartBuffer;
      if (!b) {
        set({
          chartBuffer: { time: 0, open: d.current, close: d.current, value: d.current, high: d.high, low: d.low, change: 0, changePct: 0, statusColor: CHART_YELLOW },
        });
      } else {
        set({ chartBuffer: { ...b, close: d.current, value: d.current, high: Math.max(b.high, d.high), low: Math.min(b.low, d.low) } });
      }
    };

    const closeCandle = () => {
      const b = get().chartBuffer;
      if (!b) return;
      if (Date.now() - lastTick > CANDLE_STALE_MS) {
        set({ chartBuffer: null });
        return;
      }
      const chart = get().chartData;
      const first = chart.length > 0 ? chart[0].close : b.close;
      const change = first === 0 ? 0 : b.close - first;
      const candle: ChartPoint = {
        ...b,
        time: Math.floor(Date.now() / 1000),
        change,
        changePct: first === 0 ? 0 : (change / first) * 100,
        statusColor: first === 0 ? CHART_YELLOW : colourAgainst(b.close, first),
      };
      const next = [...chart, candle];
      set({ chartData: next.slice(Math.max(0, next.length - MAX_CHART_POINTS)), chartBuffer: null, isChartSilentUpdate: true });
    };

    const followIndex = (name: "kompas100" | "lq45") => async () => {
      await get().subscriptions[name]?.();
      const leave = await joinStream<Rec>("subscribe_indices", { indexName: name }, (batch) => {
        if (get().indexDomestics.length === 0) return;
        let list = get().indexDomestics;
        for (const m of batch) {
          list = list.map((e) => {
            if (e.code.toLowerCase() !== name) return e;
            const last = n0(m.last);
            const prev = n0(m.prev);
            const chg = last - prev;
            return { ...e, last, open: n0(m.open), high: n0(m.high), low: n0(m.low), prev, chg, chgpct: prev === 0 ? 0 : (chg / prev) * 100 };
          });
        }
        set({ indexDomestics: list });
      });
      set((s) => ({ subscriptions: { ...s.subscriptions, [name]: leave } }));
    };
    const stopIndex = (name: "ihsg" | "kompas100" | "lq45") => async () => {
      const leave = get().subscriptions[name];
      set((s) => ({ subscriptions: { ...s.subscriptions, [name]: null } }));
      await leave?.();
    };

    return {
      ...emptyIndexDomestic(),

      async fetchIndexDomestic(userid) {
        if (get().isLoading || get().indexDomestics.length > 0) return;
        set({ isLoading: true, error: null });
        const [init, kompas, lq45] = await Promise.allSettled([
          getIhsgInitData(),
          getIndexDomesticQuote("kompas100", userid),
          getIndexDomesticQuote("lq45", userid),
        ]);
        const list: IndexDomestic[] = [];
        if (init.status === "fulfilled" && rec(init.value).indiceSummary) {
          const s = rec(rec(init.value).indiceSummary);
          list.push(
            indexEntry("IHSG", "IHSG", "Indeks Harga Saham Gabungan", {
              last: s.indiceVal,
              open: s.open,
              high: s.high,
              low: s.low,
              prev: s.close,
              chg: s.change,
              chgpct: s.chgPercent,
            }),
          );
        }
        for (const [answer, name, subTitle] of [
          [lq45, "LQ45", "Indeks LQ45"],
          [kompas, "KOMPAS100", "Indeks Kompas100"],
        ] as const) {
          if (answer.status !== "fulfilled" || !rec(answer.value).data) continue;
          const d = rec(rec(answer.value).data);
          list.push(indexEntry(typeof d.indices === "string" ? d.indices : "", name, subTitle, d));
        }
        const failed = [init, kompas, lq45].find((r) => r.status === "rejected");
        if (failed) console.error("Failed to fetch index domestic:", (failed as PromiseRejectedResult).reason);
        set({ indexDomestics: list, isLoading: false, error: failed ? "Failed to load index domestic data" : null });
      },

      async fetchChartData(symbol, period, isRetry = false) {
        if (get().chartLoading && !isRetry) return;
        set({ chartLoading: true, chartError: null });
        try {
          const points = await loadChartData(symbol, period);
          set({ chartData: points, chartLoading: false, isChartSilentUpdate: false });
        } catch (e) {
          console.error("Failed to fetch chart data : ", e);
          set({ chartLoading: false, chartError: "Failed to load chart data", isChartSilentUpdate: false });
        }
      },

      async silentRefreshChartData(symbol, period) {
        if (get().chartLoading) return;
        try {
          const points = await loadChartData(symbol, period);
          set((s) => ({ chartData: mergeChartPoints(s.chartData, points), isChartSilentUpdate: true }));
        } catch (e) {
          console.error("Failed refresh silent chart : ", e);
        }
      },

      startChartBuffer() {
        if (timer) clearInterval(timer);
        set({ chartBuffer: null });
        timer = setInterval(closeCandle, CANDLE_INTERVAL_MS);
      },
      stopChartBuffer() {
        if (timer) clearInterval(timer);
        timer = null;
        set({ chartBuffer: null });
      },

      subscribeIhsg() {
        get().subscriptions.ihsg?.();
        const stop = ihsg.subscribe((s, before) => {
          if (s.data === before.data) return;
          const d = s.data;
          if (get().indexDomestics.length > 0) {
            set((st) => ({
              indexDomestics: st.indexDomestics.map((e) =>
                e.code === "IHSG"
                  ? { ...e, last: d.current, open: d.open, high: d.high, low: d.low, prev: d.prev, chg: d.change, chgpct: d.changePercent }
                  : e,
              ),
            }));
          }
          feedCandle(d);
        });
        set((s) => ({ subscriptions: { ...s.subscriptions, ihsg: stop } }));
      },
      unsubscribeIhsg: stopIndex("ihsg"),
      subscribeKompas100: followIndex("kompas100"),
      unsubscribeKompas100: stopIndex("kompas100"),
      subscribeLq45: followIndex("lq45"),
      unsubscribeLq45: stopIndex("lq45"),
      setSelectedChartSymbol: (selectedChartSymbol) => set({ selectedChartSymbol }),
      setSelectedPeriod: (selectedPeriod) => set({ selectedPeriod }),

      async clearIndexDomestic() {
        get().stopChartBuffer();
        const subs = get().subscriptions;
        set(emptyIndexDomestic());
        await Promise.all(Object.values(subs).map((leave) => leave?.()));
      },
    };
  });

export const useIndexDomesticStore = createIndexDomesticStore();

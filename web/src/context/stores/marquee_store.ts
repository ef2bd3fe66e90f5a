// The footer's trending list: the day's top stocks, then live last prices. Kept as a plain object
// keyed by code, so the other windows receive it unchanged through JSON.
import { invoke } from "../../libraries/core";
import { sharedStoreWithTicks } from "./shared_with_ticks";

export interface MarqueeEntry {
  stockCode: string;
  current: number;
  change: number;
  changePercent: number;
  high: number;
  low: number;
}

export interface LastPriceMessage {
  seccode?: string;
  last?: number;
  change?: number;
  changepct?: number;
  [field: string]: unknown;
}

const n0 = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);

/** The list after one last-price message. */
export function applyLastPrice(data: Record<string, MarqueeEntry>, m: LastPriceMessage): Record<string, MarqueeEntry> {
  const code = String(m.seccode ?? "").toUpperCase();
  if (!code) return data;
  const kept = data[code];
  const last = n0(m.last);
  return {
    ...data,
    [code]: {
      stockCode: code,
      current: last,
      change: n0(m.change),
      changePercent: n0(m.changepct),
      high: Math.max(kept?.high ?? 0, last),
      low: Math.min(kept?.low ?? 0, last),
    },
  };
}

export interface MarqueeState {
  marqueeData: Record<string, MarqueeEntry>;
  isLoading: boolean;
  fetchData(): Promise<void>;
  /** A frame's last-price messages of the listed stocks (the footer follows them), kept in this window. */
  applyLastPrices(batch: readonly LastPriceMessage[]): void;
}

export const createMarqueeStore = () =>
  sharedStoreWithTicks<MarqueeState>(
    "marquee_state",
    (s) => ({ marqueeData: s.marqueeData, isLoading: s.isLoading }),
    (set, _get, setLocal) => ({
      marqueeData: {},
      isLoading: false,
      async fetchData() {
        set({ isLoading: true });
        try {
          const answer = await invoke<{ data?: Array<Record<string, unknown>> }>("post_stock_summary", {
            page: 1,
            pageSize: 10,
            sortBy: 9,
            sortType: 1,
            stockCodes: [],
          });
          const data: Record<string, MarqueeEntry> = {};
          for (const r of answer?.data ?? []) {
            const code = String(r.Stock ?? "").split(".")[0].toUpperCase();
            if (!code) continue;
            const prev = n0(r.prev);
            data[code] = {
              stockCode: code,
              current: n0(r.last),
              change: n0(r.change),
              changePercent: prev === 0 ? 0 : (n0(r.change) / prev) * 100,
              high: n0(r.high),
              low: n0(r.low),
            };
          }
          set({ marqueeData: data, isLoading: false });
        } catch (e) {
          console.error(e);
          set({ isLoading: false });
        }
      },
      applyLastPrices: (batch) => setLocal((s) => ({ marqueeData: batch.reduce(applyLastPrice, s.marqueeData) })),
    }),
  );

export const useMarqueeStore = createMarqueeStore();

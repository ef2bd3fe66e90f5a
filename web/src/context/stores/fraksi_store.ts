// The exchange's price bands (get_fraksi), loaded at sign-in and kept for the next start: every
// price field of the order forms steps by its band's tick and flags a price off the tick.
import { invoke } from "../../libraries/core";
import { pageStore } from "./store_kit";

export interface PriceBand {
  group?: string;
  minPrice: number;
  maxPrice: number;
  fraction: number;
  maxChange?: number;
}

/**
 * The tick at a price. Stepping down from a band's lowest price uses the finer tick of the band
 * below it. Warrants ("X…") move by 1, and so does any price outside every band.
 */
export function getFraksi(bands: readonly PriceBand[], stockCode: string, price: number, direction: "up" | "down"): number {
  if (stockCode.startsWith("X")) return 1;
  if (direction === "down") {
    const at = bands.find((b) => b.minPrice === price);
    if (at) {
      const lower = [...bands].sort((a, b) => b.minPrice - a.minPrice).find((b) => b.maxPrice < at.minPrice);
      if (lower) return lower.fraction;
    }
  }
  return bands.find((b) => b.minPrice <= price && price <= b.maxPrice)?.fraction ?? 1;
}

/** Whether a price sits on its band's tick. */
export const onTick = (bands: readonly PriceBand[], stockCode: string, price: number) => {
  const f = getFraksi(bands, stockCode, price, "up");
  return f <= 0 || price % f === 0;
};

export interface FraksiState {
  fraksi: PriceBand[];
  fetchFraksi(): Promise<void>;
}

const isBand = (b: unknown): b is PriceBand => {
  const r = b as PriceBand | null;
  return !!r && typeof r.minPrice === "number" && typeof r.maxPrice === "number" && typeof r.fraction === "number";
};

export const useFraksiStore = pageStore<FraksiState>({ name: "fraksi_store", persist: true, share: true }, (set) => ({
  fraksi: [],
  async fetchFraksi() {
    try {
      const answer = await invoke<{ data?: unknown }>("get_fraksi");
      // A band the page cannot read would step prices wrongly: the list is kept only whole.
      if (Array.isArray(answer?.data) && answer.data.every(isBand)) set({ fraksi: answer.data });
      else console.error("Failed invoke get fraksi: unreadable bands");
    } catch (e) {
      console.error("Failed invoke get fraksi", e);
    }
  },
}));

// Corporate-action answers by month or date range, kept across restarts. Its reader decides how
// old an entry may be; the store only keeps the newest 24.
import { pageStore } from "../../context/stores/store_kit";

export const MAX_CACHED_ENTRIES = 24;

export interface CachedItems {
  items: unknown[];
  at: number;
}

const typeKey = (type?: string | null) => (type ? type : "all");

/** month is 1 to 12. */
export const monthCacheKey = (type: string | null | undefined, month: number, year: number) =>
  `${typeKey(type)}|${year}-${String(month).padStart(2, "0")}`;

export const rangeCacheKey = (type: string | null | undefined, start: string, end: string) =>
  `${typeKey(type)}|${start}..${end}`;

export interface CorporateActionCacheState {
  entries: Record<string, CachedItems>;
  categories: CachedItems | null;
  readCachedEntry(key: string): CachedItems | undefined;
  writeCachedEntry(key: string, items: unknown[]): void;
  readCachedCategories(): CachedItems | null;
  writeCachedCategories(items: unknown[]): void;
}

/** Adds or replaces the entry, then drops the oldest until at most MAX_CACHED_ENTRIES remain. */
export function withCachedEntry(
  entries: Record<string, CachedItems>,
  key: string,
  items: unknown[],
  at: number,
): Record<string, CachedItems> {
  const next = { ...entries, [key]: { items, at } };
  const keys = Object.keys(next);
  if (keys.length <= MAX_CACHED_ENTRIES) return next;
  keys.sort((a, b) => next[a].at - next[b].at);
  for (const k of keys.slice(0, keys.length - MAX_CACHED_ENTRIES)) delete next[k];
  return next;
}

export const createCorporateActionCacheStore = () =>
  pageStore<CorporateActionCacheState>(
    { name: "corporate_action_cache", persist: { version: 1 }, share: true },
    (set, get) => ({
      entries: {},
      categories: null,
      readCachedEntry: (key) =>
        Object.prototype.hasOwnProperty.call(get().entries, key) ? get().entries[key] : undefined,
      writeCachedEntry: (key, items) => set((s) => ({ entries: withCachedEntry(s.entries, key, items, Date.now()) })),
      readCachedCategories: () => get().categories,
      writeCachedCategories: (items) => set({ categories: { items, at: Date.now() } }),
    }),
  );

export const useCorporateActionCacheStore = createCorporateActionCacheStore();

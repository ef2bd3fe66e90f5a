// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { createCorporateActionCacheStore, MAX_CACHED_ENTRIES, monthCacheKey, rangeCacheKey } from "./corporate_action_cache_store";

storeTestEachTest();

describe("corporate-action cache", () => {
  it("names month and range keys and keeps the newest 24 entries", () => {
    vi.useFakeTimers();
    expect(monthCacheKey(undefined, 3, 2026)).toBe("all|2026-03");
    expect(rangeCacheKey("DIVIDEND", "2026-01-01", "2026-01-31")).toBe("DIVIDEND|2026-01-01..2026-01-31");
    const cache = createCorporateActionCacheStore();
    for (let i = 0; i < MAX_CACHED_ENTRIES; i++) {
      vi.setSystemTime(1_000 + i);
      cache.getState().writeCachedEntry(`k${i}`, [i]);
    }
    vi.setSystemTime(5_000);
    cache.getState().writeCachedEntry("k0", ["again"]); // replacing makes k0 the newest
    vi.setSystemTime(6_000);
    cache.getState().writeCachedEntry("k24", [24]);
    expect(Object.keys(cache.getState().entries)).toHaveLength(24);
    expect(cache.getState().readCachedEntry("k1")).toBeUndefined();
    expect(cache.getState().readCachedEntry("k0")).toEqual({ items: ["again"], at: 5_000 });
  });

  it("drops a stored value of another version", () => {
    localStorage.setItem("corporate_action_cache", JSON.stringify({ state: { entries: { a: { items: [1], at: 1 } } }, version: 0 }));
    expect(createCorporateActionCacheStore().getState().entries).toEqual({});
    localStorage.setItem("corporate_action_cache", JSON.stringify({ state: { entries: { a: { items: [1], at: 1 } } }, version: 1 }));
    expect(createCorporateActionCacheStore().getState().readCachedEntry("a")).toEqual({ items: [1], at: 1 });
  });
});

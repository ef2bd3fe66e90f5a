import { describe, expect, it, vi } from "vitest";

import { loadItems } from "./corporate_action_loader";
import type { CachedItems } from "./corporate_action_cache_store";

const source = (fetch: () => Promise<number[]>, cached: CachedItems | null = null) => {
  let held = cached;
  return {
    key: `k${Math.random()}`,
    freshMs: 60_000,
    read: () => held,
    write: (items: unknown[]) => void (held = { items, at: 1 }),
    fetch,
  };
};

describe("the corporate-action loads", () => {
  it("share one request per key while it runs, and keep its answer", async () => {
    let release: (v: number[]) => void = () => undefined;
    const fetch = vi.fn(() => new Promise<number[]>((r) => (release = r)));
    const s = source(fetch);
    const both = Promise.all([loadItems(s, 0), loadItems(s, 0)]);
    release([1, 2]);
    expect(await both).toEqual([[1, 2], [1, 2]]);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(s.read()?.items).toEqual([1, 2]);
  });

  it("use a fresh entry without asking, and fall back to a stale one when the request fails", async () => {
    const fetch = vi.fn(() => Promise.reject(new Error("offline")));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = source(fetch, { items: [7], at: 1_000 });
    expect(await loadItems(s, 1_000 + 59_999)).toEqual([7]);
    expect(fetch).not.toHaveBeenCalled();
    expect(await loadItems(s, 1_000 + 60_000)).toEqual([7]);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(await loadItems(source(fetch), 0)).toEqual([]);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { createTradeBookStore, withCached } from "./trade_book_store";

describe("trade-book cache", () => {
  it("keeps 50 stocks, dropping the earliest added; a replaced stock keeps its place", () => {
    let map: Record<string, number> = {};
    for (let i = 0; i < 50; i++) map = withCached(map, `S${i}`, i);
    map = withCached(map, "S0", 100);
    map = withCached(map, "S50", 50);
    expect(Object.keys(map)).toHaveLength(50);
    expect(map.S0).toBeUndefined();
    expect(map.S1).toBe(1);
    const store = createTradeBookStore();
    store.getState().setPrice("BBCA", { rows: 1 });
    expect(store.getState().price).toEqual({ BBCA: { rows: 1 } });
  });
});

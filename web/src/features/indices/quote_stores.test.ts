// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { createCommodityStore } from "./quote_stores";

const core = storeTestEachTest();

describe("quote lists", () => {
  it("load once per window and set their error text on failure", async () => {
    let fail = true;
    core.handle("get_commodity_quote", () => {
      if (fail) throw "down";
      return { data: { quoteList: [{ code: "GOLD" }], lastUpdate: "10:00" } };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createCommodityStore();
    const s = () => store.getState();
    await s().fetchCommodities();
    expect(s().error).toBe("Failed to load commodity data");
    fail = false;
    await s().fetchCommodities();
    await s().fetchCommodities();
    expect(core.calls.filter((c) => c.cmd === "get_commodity_quote")).toHaveLength(2);
    expect([s().commodities, s().lastUpdate, s().error]).toEqual([[{ code: "GOLD" }], "10:00", null]);
    s().clearCommodities();
    expect(s().commodities).toEqual([]);
  });
});

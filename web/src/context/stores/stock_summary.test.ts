// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { useMarketCapStore } from "./market_cap_store";
import { useStockInit } from "./stock_init_store";
import { storeTestEachTest } from "./store_test_fixture";
import { codesByMarketCap, fetchStockSummary, parseStatusLines, sectorsOf, summaryRow, summarySortCode } from "./stock_summary";

const core = storeTestEachTest();

const cap = (stock: string, marketcap: number) => ({ stock, listedshares: 0, tradeableshares: 0, prevprice: 0, marketcap, lastupdate: "" });
const row = (Stock: string, last: number, prev: number) => ({ Stock, last, prev, change: last - prev, value: 10, volume: 20, freq: 3, bid: [{ price: last - 5, lot: 7 }], offer: [] });

describe("stock summary rows", () => {
  it.each([
    ["last", 1],
    ["changePercent", 14],
    ["offerQty", 13],
    ["marketCap", 14],
    ["stockCode", 14],
    ["toString", 14],
  ])("sorting by %s sends %s", (column, code) => {
    expect(summarySortCode(column)).toBe(code);
  });

  it("maps a row: code before the board, the list's name, percent against prev, first bid, missing offer 0", () => {
    const lookups = { stock: (c: string) => (c === "BBCA" ? { stockName: "Bank Central Asia", isAccellrt: false, notationCode: ["X"] } : undefined), marketCap: () => 5e12 };
    expect(summaryRow(row("BBCA.RG", 9100, 9000), lookups)).toMatchObject({
      stockCode: "BBCA",
      companyName: "Bank Central Asia",
      change: 100,
      changePercent: (100 * 100) / 9000,
      val: 10,
      vol: 20,
      bidPrice: 9095,
      bidQty: 7,
      offerPrice: 0,
      marketCap: 5e12,
      notationCode: ["X"],
    });
    expect(summaryRow({ Stock: "ZZZZ", prev: 0, change: 5 }, lookups)).toMatchObject({ companyName: "-", changePercent: 0, last: 0 });
  });

  it("a market-cap sort picks the largest (or smallest) four-letter codes, among the asked ones when given", () => {
    const list = [cap("AAAA", 5), cap("BBBB", 9), cap("CCCCC", 99), cap("DDDD", 1), cap("EEEE", 7)];
    expect(codesByMarketCap(list, [], 2, true)).toEqual(["BBBB", "EEEE"]);
    expect(codesByMarketCap(list, [], 2, false)).toEqual(["DDDD", "AAAA"]);
    expect(codesByMarketCap(list, ["AAAA", "DDDD", "CCCCC"], 3, true)).toEqual(["AAAA", "DDDD"]);
  });
});

describe("the one-shot stock summary", () => {
  it("asks for the codes with their market caps and keeps only the asked stocks' rows", async () => {
    useStockInit.getState().setStockInit([{ stockcode: "BBCA", stockname: "Bank Central Asia" }]);
    core.handle("get_market_cap", () => ({ data: [cap("BBCA", 1000)] }));
    core.handle("post_stock_summary", () => ({ status: 0, data: [row("BBCA.RG", 9100, 9000), row("BBCAX.RG", 1, 1)] }));
    const rows = await fetchStockSummary({ id: "val", desc: true }, ["BBCA"]);
    expect(rows.map((r) => [r.stockCode, r.companyName, r.marketCap])).toEqual([["BBCA", "Bank Central Asia", 1000]]);
    expect(core.calls.find((c) => c.cmd === "post_stock_summary")?.args).toEqual({ page: 1, pageSize: 1, sortBy: 7, sortType: 1, stockCodes: ["BBCA"] });
  });

  it("asks the whole market 50 at a time, answers no rows for status -1, and sorts by percent in the page", async () => {
    let status = 0;
    core.handle("post_stock_summary", () => ({ status, data: [row("AAAA", 110, 100), row("BBBB", 130, 100), row("CCCC", 90, 100)] }));
    const rows = await fetchStockSummary({ id: "changePercent", desc: true }, []);
    expect(rows.map((r) => r.stockCode)).toEqual(["BBBB", "AAAA", "CCCC"]);
    expect(core.calls.at(-1)?.args).toMatchObject({ pageSize: 50, sortBy: 14, stockCodes: [] });
    status = -1;
    expect(await fetchStockSummary({ id: "changePercent", desc: false }, [])).toEqual([]);
  });

  it("asks once more with zero rows when the list without them is refused, and throws on a plain refusal", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("post_stock_summary_without_zero", () => {
      throw { message: "down" };
    });
    core.handle("post_stock_summary", () => ({ status: 0, data: [row("AAAA", 1, 1)] }));
    expect((await fetchStockSummary({ id: "val", desc: true }, [], true)).map((r) => r.stockCode)).toEqual(["AAAA"]);
    core.handle("post_stock_summary", () => {
      throw { message: "down" };
    });
    await expect(fetchStockSummary({ id: "val", desc: true }, [])).rejects.toEqual({ message: "down" });
  });

  it("sorts by market cap over the cache's largest codes", async () => {
    useMarketCapStore.setState({ marketCapList: [cap("AAAA", 5), cap("BBBB", 9), cap("CCCC", 7)] });
    core.handle("get_market_cap", () => ({ data: [cap("AAAA", 5), cap("BBBB", 9)] }));
    core.handle("post_stock_summary", () => ({ status: 0, data: [row("AAAA", 1, 1), row("BBBB", 1, 1)] }));
    const rows = await fetchStockSummary({ id: "marketCap", desc: true }, ["AAAA", "BBBB"]);
    expect(rows.map((r) => [r.stockCode, r.marketCap])).toEqual([
      ["BBBB", 9],
      ["AAAA", 5],
    ]);
  });
});

describe("market files", () => {
  it("reads code=status lines; a line without = is left out", () => {
    expect([...parseStatusLines("AAAA=ACCEL\nBBBB\r\nCCCC=NORMAL\r\n=2\n DDDD = 2 \n")]).toEqual([
      ["AAAA", "ACCEL"],
      ["CCCC", "NORMAL"],
      ["DDDD", "2"],
    ]);
  });

  it("takes a sector's four-letter codes only", () => {
    expect(sectorsOf({ sector: [{ sector: "FINANCE", liststock: [{ stockcode: "BBCA" }, { stockcode: "BBCA-W" }] }, { liststock: [] }] })).toEqual([
      { sector: "FINANCE", codes: ["BBCA"] },
    ]);
    expect(sectorsOf({})).toEqual([]);
  });
});

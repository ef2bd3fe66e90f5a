// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { createBrokerStore } from "./broker_store";
import { storeTestEachTest } from "./store_test_fixture";
import { createMarketCapStore } from "./market_cap_store";
import { createStockAlertStore } from "./stock_alert_store";
import { buildStockSearchQuery, createStockInitStore, remapStockRows, type StockRow } from "./stock_init_store";
import { createCorpActionStockListStore, createSuspendStockListStore, createSyariahStockListStore } from "./stock_list_stores";
import { isMarketOpen, isMarketTime } from "./trade_status_store";

const core = storeTestEachTest();

const row = (stockcode: string, stockname: string, extra: Partial<StockRow> = {}): StockRow => ({
  stockcode,
  stockname,
  notation: "",
  notation_code: "",
  is_accellrt: 0,
  is_margin: 0,
  is_syariah: 0,
  ...extra,
});

function fakeDatabase(rows: StockRow[]) {
  const queries: Array<{ query: string; values: unknown[] }> = [];
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  core.handle("plugin:sql|select", (a) => {
    const { query, values } = a as { query: string; values: unknown[] };
    queries.push({ query, values });
    return rows;
  });
  return queries;
}

describe("stock master", () => {
  it("remaps rows, leaving out empty codes and the name 'undefined'", () => {
    const items = remapStockRows([
      row(" BBCA ", "Bank Central Asia", { notation_code: "EL", is_accellrt: 1, is_margin: 1 }),
      row("", "No code"),
      row("XXXX", "undefined"),
    ]);
    expect(items).toEqual([
      {
        value: " BBCA ",
        label: "BBCA: Bank Central Asia",
        isAccellrt: true,
        stockName: "Bank Central Asia",
        notation: "",
        notationCode: ["E", "L"],
        isMargin: true,
      },
    ]);
  });

  it("answers lookups by code; unknown codes give nothing or false", () => {
    const store = createStockInitStore();
    store.getState().setStockInit([row("BBRI", "Bank Rakyat", { is_syariah: 1 }), row("GOTO", "GoTo", { is_margin: 1 })]);
    const s = store.getState();
    expect([s.getIsSyariah("BBRI"), s.getIsMargin("BBRI"), s.getIsMargin("GOTO"), s.getIsSyariah("NONE")]).toEqual([
      true,
      false,
      true,
      false,
    ]);
    expect(s.getStockData("NONE")).toBeUndefined();
    expect(s.getStockDataRemapped("GOTO")?.label).toBe("GOTO: GoTo");
  });

  it("binds every keyword and refuses columns or operators it does not know", () => {
    expect(
      buildStockSearchQuery(
        [
          { column: "stockcode", operator: "like", keyword: "BB%" },
          { column: "stockname", operator: "like", keyword: "%bank%" },
        ],
        "or",
        true,
      ),
    ).toEqual({
      query:
        "SELECT * from all_stock where (stockcode like $1 or stockname like $2) and length(stockcode) = 4 order by stockcode asc",
      values: ["BB%", "%bank%"],
    });
    const evil = [{ column: "stockcode; DROP TABLE all_stock" as "stockcode", operator: "like" as const, keyword: "x" }];
    expect(() => buildStockSearchQuery(evil)).toThrow();
    expect(() => buildStockSearchQuery([{ column: "stockcode", operator: "or 1=1 --" as "like", keyword: "x" }])).toThrow();
  });

  it("puts codes holding the search text first, sorted, and the other matches after them", async () => {
    const queries = fakeDatabase([
      row("ABBA", "Abba"),
      row("ACES", "Bumi Bb"),
      row("BBRI", "Bank Rakyat"),
      row("ZBB", "Zed"),
      row("BBCA", "Bank Central"),
    ]);
    const store = createStockInitStore();
    const found = await store
      .getState()
      .searchStock([{ column: "stockcode", operator: "like", keyword: "BB%" }, { column: "stockname", operator: "like", keyword: "%bb%" }], "or");
    expect((found as StockRow[]).map((r) => r.stockcode)).toEqual(["ABBA", "BBCA", "BBRI", "ZBB", "ACES"]);
    expect(queries[0].values).toEqual(["BB%", "%bb%"]);
    const remapped = await store.getState().searchStock([{ column: "stockcode", operator: "like", keyword: "BB%" }], "and", true);
    expect(remapped[0]).toMatchObject({ value: "ABBA", label: "ABBA: Abba" });
  });
});

describe("special stock lists", () => {
  it("replace their list on success and keep it on failure", async () => {
    const suspend = createSuspendStockListStore();
    core.handle("get_suspend_stock_list", () => ["AAAA", "BBBB"]);
    await suspend.getState().getSuspendStockList();
    expect(suspend.getState().getSuspendStatus("BBBB")).toBe(true);
    const stamp = suspend.getState().lastFetch;
    expect(stamp).toBeGreaterThan(0);
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_suspend_stock_list", () => {
      throw { message: "down", status: 500, body: "" };
    });
    await suspend.getState().getSuspendStockList();
    expect(suspend.getState().suspendStocks).toEqual(["AAAA", "BBBB"]);
    expect(suspend.getState().lastFetch).toBe(stamp);
    expect(log.mock.calls[0][0]).toBe("Failed to load suspend stock list.");
    expect(JSON.parse(localStorage.getItem("suspend_stock_state")!).state.suspendStocks).toEqual(["AAAA", "BBBB"]);
  });

  it("read the sharia file without repeats, ignoring an empty list and logging bad JSON", async () => {
    const syariah = createSyariahStockListStore();
    core.handle("readfile_json", (a) => {
      expect(a).toEqual({ filename: "list.syariah.json" });
      return JSON.stringify({ list: [{ stock: "TLKM" }, { stock: "ANTM" }, { stock: "TLKM" }] });
    });
    await syariah.getState().getSyariahStockList();
    expect(syariah.getState().syariahStocks).toEqual(["TLKM", "ANTM"]);
    core.handle("readfile_json", () => JSON.stringify({ list: [] }));
    await syariah.getState().getSyariahStockList();
    expect(syariah.getState().syariahStocks).toEqual(["TLKM", "ANTM"]);
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("readfile_json", () => "{not json");
    await syariah.getState().getSyariahStockList();
    expect(log.mock.calls[0][0]).toBe("Failed invoke to readfile json");
    expect(syariah.getState().getSyariahStatus("ANTM")).toBe(true);
  });

  it("look corporate-action types up by upper-cased code", async () => {
    const corp = createCorpActionStockListStore();
    core.handle("get_corporate_action_stock_list", () => ({ BBCA: "DIVIDEND" }));
    await corp.getState().getCorporateActionStockList();
    expect([corp.getState().getCorpActionType("bbca"), corp.getState().getCorpActionType(""), corp.getState().getCorpActionType("toString")]).toEqual([
      "DIVIDEND",
      undefined,
      undefined,
    ]);
  });
});

describe("brokers", () => {
  it("give the type of a code, LOCAL when unknown, and pass a failure to the caller", async () => {
    const brokers = createBrokerStore();
    core.handle("get_broker_list", () => ({ data: [{ code: "YP", name: "Mirae", type: "FOREIGN" }] }));
    await brokers.getState().fetchBroker();
    expect([brokers.getState().getBrokerType("YP"), brokers.getState().getBrokerType("ZZ")]).toEqual(["FOREIGN", "LOCAL"]);
    expect(brokers.getState().formatBrokerData()).toEqual({ YP: { brokerName: "Mirae", foreignLocal: "FOREIGN" } });
    core.handle("get_broker_list", () => {
      throw "offline";
    });
    await expect(brokers.getState().fetchBroker()).rejects.toBe("offline");
    expect(brokers.getState().data).toHaveLength(1);
  });
});

describe("market capitalisations", () => {
  const cap = (stock: string, marketcap: number) => ({
    stock,
    listedshares: 1,
    tradeableshares: 1,
    prevprice: 1,
    marketcap,
    lastupdate: "2026-12-15 09:00:00",
  });

  it("asks for BBCA once for BBCA.RG and nothing after a success", async () => {
    const asked: unknown[] = [];
    core.handle("get_market_cap", (a) => {
      asked.push((a as { stockList: string[] }).stockList);
      return { data: [cap("BBCA", 900)] };
    });
    const store = createMarketCapStore();
    await store.getState().fetchMarketCap(["BBCA.RG"]);
    await store.getState().fetchMarketCap(["BBCA"]);
    expect(asked).toEqual([["BBCA"]]);
    expect(store.getState().getByStockCode("BBCA").marketcap).toBe(900);
  });

  it("stores zero entries for failed codes so the next load asks again; a full reload asks for all", async () => {
    const asked: string[][] = [];
    let fail = true;
    core.handle("get_market_cap", (a) => {
      const list = (a as { stockList: string[] }).stockList;
      asked.push(list);
      if (fail) throw "down";
      return { data: list.map((s) => cap(s, 5)) };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createMarketCapStore();
    await store.getState().fetchMarketCap(["TLKM"]);
    expect(store.getState().marketCapList.map((e) => [e.stock, e.marketcap])).toEqual([["TLKM", 0]]);
    expect(store.getState().getByStockCode("TLKM").lastupdate).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    fail = false;
    await store.getState().fetchMarketCap(["TLKM", "ASII"]);
    await store.getState().fetchMarketCap(["GOTO"], true);
    expect(asked).toEqual([["TLKM"], ["TLKM", "ASII"], ["TLKM", "ASII", "GOTO"]]);
    expect(store.getState().marketCapList.map((e) => e.stock)).toEqual(["TLKM", "ASII", "GOTO"]);
  });
});

describe("trading state", () => {
  it.each([
    // state, servertime, [default, useBreak, excludePre, both]
    ["BREAK", "120000", [false, true, true, true]],
    ["BREAK", "080000", [false, true, true, false]],
    ["BREAK", "160001", [false, true, true, false]],
    ["OPEN_SESSION_1", "100000", [true, true, true, true]],
    ["PRE_CLOSING", "155000", [true, true, false, false]],
    ["POST_TRADING", "161000", [false, false, false, false]],
    ["CLOSED", "000000", [false, false, false, false]],
  ] as const)("isMarketTime in %s at %s", (state, servertime, expected) => {
    const s = { state, servertime };
    expect([isMarketTime(s), isMarketTime(s, true), isMarketTime(s, false, true), isMarketTime(s, true, true)]).toEqual(expected);
  });

  it("isMarketOpen is false only in BREAK and CLOSED", () => {
    expect(["BREAK", "CLOSED", "PRE_OPENING", "POST_TRADING"].map(isMarketOpen)).toEqual([false, false, true, true]);
  });
});

describe("price-movement watch lists", () => {
  // The commands answer the server's envelope; the lists are its "data".
  const envelope = (data: unknown) => ({ status: 200, message: "success", length: Array.isArray(data) ? data.length : 0, data });

  it("fetch names when the watchlist store has none and keep RG codes, sorted, without repeats", async () => {
    core.handle("get_watchlist_names", () => envelope(["Main", "Second"]));
    core.handle("get_stock_list_by_watchlist_name", (a) =>
      envelope((a as { watchlistName: string }).watchlistName === "Main" ? ["RG.TLKM", "RG.BBCA", "TN.BBCA"] : ["RG.BBCA", "RG.ASII"]),
    );
    const names: string[][] = [];
    const store = createStockAlertStore();
    await store.getState().fetchInitialData({
      watchlistNames: [],
      setWatchlistNames: (n) => names.push(n),
      assetAllocation: [{ stockcode: "GOTO" }, { stockcode: "ANTM" }, { stockcode: "GOTO" }],
    });
    expect(names).toEqual([["Main", "Second"]]);
    expect(store.getState().watchlist).toEqual(["ASII", "BBCA", "TLKM"]);
    expect(store.getState().portfolio).toEqual(["ANTM", "GOTO"]);
  });
});

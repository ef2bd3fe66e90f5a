// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { localDateText } from "../../libraries/reference/local_time";
import { applyIndexMessage, createIhsgStore, EMPTY_IHSG, type IndexMessage } from "./ihsg_store";
import {
  chartRequestParams,
  CHART_GREEN,
  CHART_RED,
  CHART_YELLOW,
  createIndexDomesticStore,
  MAX_CHART_POINTS,
  mergeChartPoints,
  parseMarketDate,
  toChartPoints,
  type ChartPoint,
} from "../../features/indices/index_domestic_store";
import { applyLastPrice, createMarqueeStore, type LastPriceMessage } from "./marquee_store";
import { createMiniPriceStore, readMiniPoints } from "./mini_price_store";
import { createCommodityStore } from "../../features/quotes/quote_stores";
import { createSuspendStockListStore } from "./stock_list_stores";
import { joinStream, streamUsers } from "./stream_hub";
import { createTradeBookStore, withCached } from "../../features/quotes/trade_book_store";
import { channelName } from "./store_kit";
import { createTradeStatusStore } from "./trade_status_store";
import { settle } from "../../test_support/wait";
import { useStream } from "./use_stream";

let core: FakeCore;
let uninstall: () => void = () => undefined;
beforeEach(() => {
  localStorage.clear();
  core = createFakeCore();
  uninstall = core.install();
});
afterEach(() => {
  cleanup();
  uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The stream commands answer with the event name the messages come under.
function streams() {
  const unsubscribed: string[] = [];
  let n = 0;
  core.handle("subscribe_indices", (a) => `indices-${(a as { indexName: string }).indexName}-${++n}`);
  core.handle("subscribe_lastprice", (a) => `lastprice-${(a as { stockCode: string }).stockCode}-${++n}`);
  core.handle("nats_unsubscribe", (a) => {
    unsubscribed.push((a as { listenerName: string }).listenerName);
    return null;
  });
  return { unsubscribed, subscribes: () => core.calls.filter((c) => c.cmd.startsWith("subscribe_")).length };
}

describe("stream subscriptions", () => {
  it("subscribes, hands each payload over and unsubscribes with the listener name it was given", async () => {
    core.handle("subscribe_lastprice", () => "lastprice_BBCA_7");
    core.handle("nats_unsubscribe", () => null);
    const got: unknown[] = [];
    const leave = await joinStream("subscribe_lastprice", { stockCode: "BBCA" }, (batch) => got.push(...batch));
    core.emitNative("lastprice_BBCA_7", { price: 9000 });
    await new Promise((r) => setTimeout(r, 60));
    expect(got).toEqual([{ price: 9000 }]);
    await leave();
    expect(core.calls.filter((c) => !c.cmd.startsWith("plugin:event"))).toEqual([
      { cmd: "subscribe_lastprice", args: { stockCode: "BBCA" } },
      { cmd: "nats_unsubscribe", args: { listenerName: "lastprice_BBCA_7" } },
    ]);
    expect(core.listenerCount("lastprice_BBCA_7")).toBe(0);

    core.handle("subscribe_orderbook", () => {
      throw "Not connected";
    });
    await expect(joinStream("subscribe_orderbook", {}, () => undefined)).rejects.toBe("Not connected");
    expect(core.calls.some((c) => c.cmd === "plugin:event|listen" && (c.args as { event: string }).event === "undefined")).toBe(false);
  });

  it("subscribe once per key and unsubscribe when the last user leaves", async () => {
    const s = streams();
    const a = await joinStream("subscribe_lastprice", { stockCode: "BBCA" }, () => undefined);
    const b = await joinStream("subscribe_lastprice", { stockCode: "BBCA" }, () => undefined);
    const c = await joinStream("subscribe_lastprice", { stockCode: "TLKM" }, () => undefined);
    expect(s.subscribes()).toBe(2);
    expect(streamUsers("subscribe_lastprice", { stockCode: "BBCA" })).toBe(2);
    await a();
    await a(); // leaving twice counts once
    expect(s.unsubscribed).toEqual([]);
    await b();
    await c();
    expect(s.unsubscribed).toEqual(["lastprice-BBCA-1", "lastprice-TLKM-2"]);
    expect(core.listenerCount("lastprice-BBCA-1")).toBe(0);
    const again = await joinStream("subscribe_lastprice", { stockCode: "BBCA" }, () => undefined);
    expect(s.subscribes()).toBe(3);
    await again();
  });

  it("pass a failing subscribe command to every waiting user and forget it", async () => {
    core.handle("subscribe_lastprice", () => {
      throw "Command subscribe_lastprice not found";
    });
    await expect(joinStream("subscribe_lastprice", { stockCode: "X" }, () => undefined)).rejects.toBe(
      "Command subscribe_lastprice not found",
    );
    expect(streamUsers("subscribe_lastprice", { stockCode: "X" })).toBe(0);
  });

  it("turn a burst of messages into one store update and one render per frame, latest value kept", async () => {
    streams();
    const marquee = createMarqueeStore();
    // The module's own copy answers this copy's start-up sync on the shared channel; let that pass.
    await settle(150);
    const leave = await joinStream<LastPriceMessage>("subscribe_lastprice", { stockCode: "BBCA" }, (b) => marquee.getState().applyLastPrices(b));
    let renders = 0;
    function Price() {
      renders++;
      const current = marquee((s) => s.marqueeData.BBCA?.current ?? 0);
      return <span data-testid="price">{current}</span>;
    }
    const view = render(<Price />);
    const before = renders;
    vi.useFakeTimers();
    for (let i = 1; i <= 200; i++) core.emitNative("lastprice-BBCA-1", { seccode: "bbca", last: 9000 + i, change: i, changepct: 0.1 });
    await act(async () => {
      vi.advanceTimersByTime(1); // events delivered, frame not yet drawn
    });
    expect(renders).toBe(before);
    await act(async () => {
      vi.advanceTimersByTime(20);
    });
    expect(renders).toBe(before + 1);
    expect(view.getByTestId("price").textContent).toBe("9200");
    expect(marquee.getState().marqueeData.BBCA).toMatchObject({ high: 9200, low: 0, change: 200 });
    vi.useRealTimers();
    await leave();
  });
});

describe("sharing between windows", () => {
  it("sends loaded values to the other windows but keeps stream ticks in this one", async () => {
    streams();
    core.handle("post_stock_summary", () => ({ data: [{ Stock: "BBCA.RG", last: 9000, change: 0, prev: 9000, high: 9000, low: 9000 }] }));
    const marquee = createMarqueeStore();
    await settle(150);
    const heard: Array<{ action: string }> = [];
    const channel = new BroadcastChannel(channelName("marquee_state"));
    channel.onmessage = (e) => heard.push(e.data);
    const leave = await joinStream<LastPriceMessage>("subscribe_lastprice", { stockCode: "BBCA" }, (b) => marquee.getState().applyLastPrices(b));
    await new Promise((r) => setTimeout(r, 30));
    heard.length = 0;
    for (let i = 0; i < 5; i++) core.emitNative("lastprice-BBCA-1", { seccode: "BBCA", last: 9100 + i });
    await new Promise((r) => setTimeout(r, 60));
    expect(marquee.getState().marqueeData.BBCA.current).toBe(9104);
    expect(heard.filter((m) => m.action === "change")).toHaveLength(0);
    await marquee.getState().fetchData();
    await new Promise((r) => setTimeout(r, 30));
    expect(heard.filter((m) => m.action === "change").length).toBeGreaterThan(0);
    channel.close();
    await leave();
  });
});

describe("composite index", () => {
  it("applies a stream message, keeping fields it lacks", () => {
    const base = { ...EMPTY_IHSG, current: 7000, prev: 6900, high: 7100, inc: 200 };
    expect(applyIndexMessage(base, { last: 7038, adv: 250 })).toMatchObject({
      current: 7038,
      prev: 6900,
      change: 138,
      changePercent: 2,
      high: 7100,
      inc: 250,
    });
    expect(applyIndexMessage({ ...EMPTY_IHSG }, { last: 10 }).changePercent).toBe(0);
  });

  it("loads the summary and the boards, logging failures and keeping the data", async () => {
    core.handle("get_ihsg_init_data", () => ({
      indiceSummary: { indiceVal: 7100, change: 10, chgPercent: 0.14, close: 7090, high: 7120, open: 7095, low: 7080, mktTradeInfo: { totalUp: 1, totalDown: 2, totalNoChange: 3, totalUnTrade: 4, marketVal: 5, marketVol: 6, marketFreq: 7 } },
    }));
    core.handle("get_ihsg_board_data", () => ({ msInfo: { msBoardInfo: { regular: { value: 1, volume: 2, frequency: 3 } } } }));
    const ihsg = createIhsgStore();
    await ihsg.getState().fetchInitialData();
    await ihsg.getState().fetchIhsgBoard();
    expect(ihsg.getState().data).toEqual({ current: 7100, change: 10, changePercent: 0.14, prev: 7090, high: 7120, open: 7095, low: 7080, inc: 1, dec: 2, unch: 3, untd: 4, totalValue: 5, totalVolume: 6, totalFreq: 7 });
    expect(ihsg.getState().boardData.regular).toEqual({ title: "Regular", value: 1, volume: 2, frequency: 3 });
    expect(ihsg.getState().boardData.cash.title).toBe("Tunai");
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_ihsg_init_data", () => {
      throw "down";
    });
    await ihsg.getState().fetchInitialData();
    expect(log.mock.calls[0][0]).toBe("Failed invoke get ihsg init data");
    expect(ihsg.getState().data.current).toBe(7100);
  });
});

describe("index chart", () => {
  it("colours points against the first close; a first close of 0 makes every point yellow", () => {
    const pts = toChartPoints([
      { time: 1, close: 100 },
      { time: 2, close: 110 },
      "junk",
      { time: "3", close: 5 },
      { time: 4, close: 90 },
    ]);
    expect(pts.map((p) => [p.change, p.statusColor])).toEqual([
      [0, CHART_YELLOW],
      [10, CHART_GREEN],
      [-10, CHART_RED],
    ]);
    expect(pts[1].changePct).toBe(10);
    expect(toChartPoints([{ time: 1, close: 0 }, { time: 2, close: 5 }]).map((p) => [p.change, p.changePct, p.statusColor])).toEqual([
      [0, 0, CHART_YELLOW],
      [0, 0, CHART_YELLOW],
    ]);
    expect(toChartPoints({ s: "no_data" })).toEqual([]);
  });

  it("merges a silent refresh by time and empties on no points", () => {
    const p = (time: number, close: number) => ({ time, close }) as ChartPoint;
    expect(mergeChartPoints([p(1, 1), p(3, 3)], [p(3, 30), p(2, 2)]).map((x) => x.close)).toEqual([1, 2, 30]);
    expect(mergeChartPoints([p(1, 1)], [])).toEqual([]);
  });

  it("asks for the trading day's session on 1D and for a month for an unknown period", () => {
    const now = new Date(2026, 11, 15, 10, 0, 0);
    const day = parseMarketDate("12-12-2026")!;
    expect(chartRequestParams("ihsg", "1D", now, day)).toEqual({
      symbol: "IHSG",
      resolution: "1",
      from: new Date(2026, 11, 11, 16, 10).getTime() / 1000,
      to: new Date(2026, 11, 12, 16, 0).getTime() / 1000,
    });
    expect(chartRequestParams("lq45", "1W", now, now)).toMatchObject({ resolution: "1H", from: new Date(2026, 11, 8, 10).getTime() / 1000 });
    expect(chartRequestParams("lq45", "2D", now, now)).toMatchObject({ resolution: "1D", from: new Date(2026, 10, 15, 10).getTime() / 1000 });
    expect([parseMarketDate("31-02-2026"), parseMarketDate("2026-12-12")]).toEqual([null, null]);
  });

  it("drops a candle whose last tick is over 90 s old and keeps at most 480 points", async () => {
    vi.useFakeTimers();
    const ihsg = createIhsgStore();
    const domestic = createIndexDomesticStore(ihsg);
    domestic.getState().subscribeIhsg();
    domestic.getState().startChartBuffer();
    const tick = (current: number) => ihsg.setState((s) => ({ data: { ...s.data, current, high: current, low: current } }));
    tick(7000);
    vi.advanceTimersByTime(35_000); // the tick is 35 s old at the first step
    vi.advanceTimersByTime(25_000);
    expect(domestic.getState().chartData).toHaveLength(1);
    tick(7010);
    vi.advanceTimersByTime(95_000); // steps at 120 s (tick 35 s old: appended) ...
    expect(domestic.getState().chartData).toHaveLength(2);
    tick(7020);
    vi.advanceTimersByTime(5_000);
    vi.setSystemTime(Date.now() + 95_000); // ... then 95 s without ticks before the next step
    vi.advanceTimersByTime(60_000);
    expect(domestic.getState().chartData).toHaveLength(2);
    expect(domestic.getState().chartBuffer).toBeNull();

    domestic.setState({ chartData: Array.from({ length: MAX_CHART_POINTS }, (_, i) => ({ time: i, close: 1 }) as ChartPoint) });
    tick(7030);
    vi.advanceTimersByTime(60_000);
    const chart = domestic.getState().chartData;
    expect(chart).toHaveLength(MAX_CHART_POINTS);
    expect(chart[0].time).toBe(1);
    expect(chart[chart.length - 1].close).toBe(7030);
    await domestic.getState().clearIndexDomestic();
  });

  it("lists IHSG, LQ45 and KOMPAS100 in order and sets the error when a request fails", async () => {
    core.handle("get_ihsg_init_data", () => ({ indiceSummary: { indiceVal: 7000, close: 6990 } }));
    core.handle("get_index_domestic_quote", (a) => {
      if ((a as { code: string }).code === "kompas100") throw "down";
      return { data: { indices: "LQ45", last: 900, prev: 890 } };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createIndexDomesticStore(createIhsgStore());
    await store.getState().fetchIndexDomestic("U1");
    expect(store.getState().indexDomestics.map((e) => [e.code, e.name, e.last])).toEqual([
      ["IHSG", "IHSG", 7000],
      ["LQ45", "LQ45", 900],
    ]);
    expect(store.getState().error).toBe("Failed to load index domestic data");
  });
});

describe("quote lists", () => {
  it("load once per window and set their error text on failure", async () => {
    let fail = true;
    core.handle("get_commodity_quote", () => {
      if (fail) throw "down";
      return { data: { quoteList: [{ code: "GOLD" }], lastUpdate: "10:00" } };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createCommodityStore();
    const s = () => store.getState() as unknown as { fetchCommodities(): Promise<void>; clearCommodities(): void; commodities: unknown[]; error: string | null; lastUpdate: string | null };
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

describe("mini prices", () => {
  it("ignore points after 16:02:00 for prices and lastTime", () => {
    const read = readMiniPoints({ node: [{ time: "155900", chl: "5,1" }, { time: "160500", chl: "9,1" }] }, 100);
    expect(read).toEqual({ prices: [105], lastTime: null });
  });

  it("load new stocks, then append the points after the stored time", async () => {
    const asked: unknown[] = [];
    core.handle("get_mini_price_multi", (a) => {
      asked.push(a);
      const after = (a as { listAfterTime?: string }).listAfterTime;
      return after
        ? { data: [{ stock: "bbri", stnl: 4000, node: [{ time: "100100", chl: "20,0.5" }] }] }
        : { data: [{ stock: "bbri", stnl: 4000, node: [{ time: "090000", chl: "10,0.2" }, { time: "100000", chl: "-10,0.2" }] }, { stock: "goto", node: [] }] };
    });
    const suspended = createSuspendStockListStore();
    suspended.setState({ suspendStocks: ["SUSP"] });
    const store = createMiniPriceStore(suspended, createTradeStatusStore());
    await store.getState().fetchMiniPriceMulti(["BBRI", "SUSP", "GOTO"]);
    expect(asked[0]).toEqual({ stockCodes: "bbri|goto" });
    expect(store.getState().getPrices("bbri")).toEqual([4000, 4010, 3990]);
    expect(store.getState().getPrices("GOTO")).toEqual([]);
    await store.getState().fetchMiniPriceMulti(["BBRI", "GOTO"]);
    expect(asked.slice(1)).toEqual([{ stockCodes: "goto" }, { stockCodes: "bbri", listAfterTime: "100000" }]);
    expect(store.getState().getPrices("BBRI")).toEqual([4000, 4010, 3990, 4020]);
    expect(store.getState().stockData.BBRI.lastTime).toBe("100100");
    expect(store.getState().stockData.BBRI.fetchDate).toBe(localDateText());
  });

  it("batch requests within 300 ms into one call", async () => {
    vi.useFakeTimers();
    core.handle("get_mini_price_multi", () => ({ data: [] }));
    const store = createMiniPriceStore(createSuspendStockListStore(), createTradeStatusStore());
    store.getState().requestFetch("BBRI");
    vi.advanceTimersByTime(200);
    store.getState().requestFetch("TLKM");
    vi.advanceTimersByTime(299);
    expect(core.calls.filter((c) => c.cmd === "get_mini_price_multi")).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(core.calls.filter((c) => c.cmd === "get_mini_price_multi").map((c) => c.args)).toEqual([{ stockCodes: "bbri|tlkm" }]);
    expect(store.getState().pendingRequests.size).toBe(0);
  });

  it("refresh every minute in session while a stock is registered, and stop with the last one", async () => {
    vi.useFakeTimers();
    core.handle("get_mini_price_multi", () => ({ data: [] }));
    const status = createTradeStatusStore();
    status.getState().setTradeStatus({ state: "OPEN_SESSION_1" });
    const store = createMiniPriceStore(createSuspendStockListStore(), status);
    const calls = () => core.calls.filter((c) => c.cmd === "get_mini_price_multi").length;
    store.getState().setVisibleStocks("w1", ["BBRI"]);
    store.getState().registerStock("BBRI");
    store.getState().registerStock("BBRI");
    store.getState().unregisterStock("BBRI");
    vi.advanceTimersByTime(60_000);
    expect(calls()).toBe(1);
    store.getState().unregisterStock("BBRI");
    vi.advanceTimersByTime(120_000);
    expect(calls()).toBe(1);
    // back in: out of session nothing runs; entering a session fetches at once
    status.getState().setTradeStatus({ state: "BREAK" });
    store.getState().registerStock("BBRI");
    vi.advanceTimersByTime(60_000);
    expect(calls()).toBe(1);
    status.getState().setTradeStatus({ state: "OPEN_SESSION_2" });
    expect(calls()).toBe(2);
    vi.advanceTimersByTime(60_000);
    expect(calls()).toBe(3);
    store.getState().unregisterStock("BBRI");
  });
});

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

describe("trending list", () => {
  it("reads the summary rows and follows last prices with the day's high and low", async () => {
    core.handle("post_stock_summary", () => ({ data: [{ Stock: "bbca.RG", last: 9000, change: 100, prev: 8900, high: 9050, low: 8950 }] }));
    const store = createMarqueeStore();
    await store.getState().fetchData();
    expect(store.getState().marqueeData.BBCA).toMatchObject({ stockCode: "BBCA", current: 9000, changePercent: (100 / 8900) * 100 });
    expect(core.calls.find((c) => c.cmd === "post_stock_summary")?.args).toEqual({ page: 1, pageSize: 10, sortBy: 9, sortType: 1, stockCodes: [] });
    const next = applyLastPrice(store.getState().marqueeData, { seccode: "bbca", last: 9100, change: 200, changepct: 2.2 });
    expect(next.BBCA).toEqual({ stockCode: "BBCA", current: 9100, change: 200, changePercent: 2.2, high: 9100, low: 8950 });
  });
});

describe("fund positions", () => {
  it("join holdings with the catalogue and price the one-day NAV change by units", async () => {
    const { createMFPositionStore, lastNavDifference } = await import("../../features/funds/mf_position_store");
    core.handle("get_mutual_fund_portfolio", (a) => {
      expect(a).toEqual({ clientCodeF: "123F", userCif: "C9" });
      return [
        { prd_code: "P1", unit_val: 10, uglv: 50, prd_name: "Fund One" },
        { prd_code: "P2", unit_val: "4", uglv: -5 },
      ];
    });
    core.handle("get_portfolio_product_graph", (a) => {
      const id = (a as { productId: string }).productId;
      expect(a).toMatchObject({ filter: "weekly", clearCache: 1 });
      if (id === "P2") throw "down";
      return { nav_info: [{ nav: 1 }, { nav: 1000 }, { nav: 1002.5 }] };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createMFPositionStore();
    await store.getState().setMFPosData([{ id: "P1", shortname: "F1", nav: 1 }], async () => ({ list_acc: ["123T", "123F"], user_cif: "C9" }));
    expect(store.getState().mfPosData).toEqual([
      { id: "P1", shortname: "F1", nav: 1, prd_code: "P1", unit_val: 10, uglv: 50, prd_name: "Fund One", nav_change_1d: 25, nav_change_all: 50 },
      { id: "P2", prd_code: "P2", unit_val: "4", uglv: -5, nav_change_1d: 0, nav_change_all: -5 },
    ]);
    await store.getState().setMFPosData([], async () => ({ list_acc: ["123T"] }));
    expect(store.getState().mfPosData).toEqual([]);
    expect([lastNavDifference([]), lastNavDifference([{ nav: 3 }]), lastNavDifference([{}, { nav: "2" }])]).toEqual([0, 3, 2]);
  });
});

describe("live index streams", () => {
  it("follow the composite and LQ45 streams, once per window, and end them on clear", async () => {
    const s = streams();
    core.handle("get_ihsg_init_data", () => ({ indiceSummary: { indiceVal: 7000, close: 7000 } }));
    core.handle("get_index_domestic_quote", (a) =>
      (a as { code: string }).code === "lq45" ? { data: { indices: "LQ45", last: 900, prev: 900 } } : { data: { indices: "KOMPAS100", last: 1200, prev: 1200 } },
    );
    const ihsg = createIhsgStore();
    const domestic = createIndexDomesticStore(ihsg);
    await domestic.getState().fetchIndexDomestic("U1");
    function Composite() {
      useStream<IndexMessage>("subscribe_indices", { indexName: "composite" }, (batch) => ihsg.getState().applyIndexMessages(batch));
      return null;
    }
    // A second follower keeps the one subscription.
    const view = render(
      <>
        <Composite />
        <Composite />
      </>,
    );
    await act(() => new Promise((r) => setTimeout(r, 10)));
    domestic.getState().subscribeIhsg();
    await domestic.getState().subscribeLq45();
    expect(s.subscribes()).toBe(2);
    core.emitNative("indices-composite-1", { last: 7070, prev: 7000, adv: 300 });
    core.emitNative("indices-lq45-2", { last: 909, prev: 900, open: 901, high: 910, low: 899 });
    await new Promise((r) => setTimeout(r, 60));
    expect(ihsg.getState().data).toMatchObject({ current: 7070, change: 70, changePercent: 1, inc: 300 });
    const byCode = Object.fromEntries(domestic.getState().indexDomestics.map((e) => [e.code, e]));
    expect(byCode.IHSG).toMatchObject({ last: 7070, chg: 70, chgpct: 1 });
    expect(byCode.LQ45).toMatchObject({ last: 909, chg: 9, chgpct: 1, high: 910 });
    await domestic.getState().clearIndexDomestic();
    view.unmount();
    await new Promise((r) => setTimeout(r, 10));
    expect(s.unsubscribed.sort()).toEqual(["indices-composite-1", "indices-lq45-2"]);
    expect(domestic.getState().selectedChartSymbol).toBe("IHSG");
  });
});

describe("mini price day change", () => {
  it("empties the whole cache when a stored stock was loaded on another date", async () => {
    core.handle("get_mini_price_multi", () => ({ data: [{ stock: "tlkm", stnl: 3000, node: [{ time: "090100", chl: "10,0" }] }] }));
    const store = createMiniPriceStore(createSuspendStockListStore(), createTradeStatusStore());
    store.setState({ stockData: { BBRI: { prices: [1, 2], basePrice: 1, lastTime: "100000", fetchDate: "2000-01-01" } } });
    await store.getState().fetchMiniPriceMulti(["TLKM"]);
    expect(Object.keys(store.getState().stockData)).toEqual(["TLKM"]);
    expect(store.getState().getBasePrice("tlkm")).toBe(3000);
    expect(store.getState().getBasePrice("BBRI")).toBe(0);
  });
});

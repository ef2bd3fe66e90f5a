// @vitest-environment jsdom
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { localDateText } from "../../libraries/reference/local_time";
import { applyIndexMessage, createIhsgStore, EMPTY_IHSG } from "./ihsg_store";
import { applyLastPrice, createMarqueeStore, type LastPriceMessage } from "./marquee_store";
import { createMiniPriceStore, readMiniPoints } from "../../features/watchlists/mini_price_store";
import { createSuspendStockListStore } from "./stock_list_stores";
import { joinStream, streamUsers } from "./stream_hub";
import { channelName } from "./store_kit";
import { createTradeStatusStore } from "./trade_status_store";
import { answerStreams } from "../../test_support/stream_commands";
import { settle } from "../../test_support/wait";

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

const streams = () => answerStreams(core);

describe("stream subscriptions", () => {
  it("subscribes, hands each payload over and unsubscribes with the listener name it was given", async () => {
    core.handle("subscribe_lastprice", () => "lastprice_BBCA_7");
    core.handle("nats_unsubscribe", () => null);
    const got: unknown[] = [];
    const leave = await joinStream("subscribe_lastprice", { stockCode: "BBCA" }, (batch) => got.push(...batch));
    core.emitNative("lastprice_BBCA_7", { price: 9000 });
    await waitFor(() => expect(got).toEqual([{ price: 9000 }]));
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
    heard.length = 0;
    for (let i = 0; i < 5; i++) core.emitNative("lastprice-BBCA-1", { seccode: "BBCA", last: 9100 + i });
    await waitFor(() => expect(marquee.getState().marqueeData.BBCA?.current).toBe(9104));
    // A mark sent on the channel after the ticks were applied arrives after anything they sent.
    const probe = new BroadcastChannel(channelName("marquee_state"));
    probe.postMessage({ action: "probe" });
    probe.close();
    await waitFor(() => expect(heard.map((m) => m.action)).toContain("probe"));
    expect(heard.filter((m) => m.action === "change")).toHaveLength(0);
    await marquee.getState().fetchData();
    await waitFor(() => expect(heard.filter((m) => m.action === "change").length).toBeGreaterThan(0));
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

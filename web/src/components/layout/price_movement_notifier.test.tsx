// @vitest-environment jsdom
import { cleanup, renderHook, waitFor, act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useLoginStore } from "../../context/auth/auth_stores";
import { useNotifiedStockAlertStore, useStockAlertStore } from "../../context/stores/stock_alert_store";
import { INITIAL_TRADE_STATUS, useTradeStatusStore } from "../../context/stores/trade_status_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { applyMovementTicks, priceMovementNotices, usePriceMovementNotifier, type Movement } from "./price_movement_notifier";

const core = fakeCoreEachTest();

const move = (stockCode: string, change: number, price = 1000): Movement => ({ stockCode, change, price });

describe("price-movement notices", () => {
  it("notifies a move of 3 % either way once per direction and keeps what drops back", () => {
    const steps: Array<{ moves: Movement[]; notified: string[] }> = [
      { moves: [move("BBCA", 3.2), move("TLKM", 2.99), move("ASII", -3)], notified: ["BBCA", "ASII"] },
      { moves: [move("BBCA", 4.5), move("ASII", -3.5)], notified: [] }, // same direction: nothing
      { moves: [move("BBCA", 1)], notified: [] }, // back under 3 %: neither notified nor forgotten
      { moves: [move("BBCA", 3.1)], notified: [] },
      { moves: [move("BBCA", -3)], notified: ["BBCA"] }, // crossed to the other side
    ];
    let memory = priceMovementNotices([], [], 0).memory;
    steps.forEach(({ moves, notified }, i) => {
      const out = priceMovementNotices(moves, memory, i);
      expect(out.notices.map((n) => n.body.split(" ")[0]), `step ${i}`).toEqual(notified);
      memory = out.memory;
    });
    expect(memory.find((e) => e.stockCode === "BBCA")).toMatchObject({ upDown: "down", timestamp: 4 });
    expect(memory.find((e) => e.stockCode === "ASII")).toMatchObject({ upDown: "down", timestamp: 1 });
    expect(priceMovementNotices([move("BBCA", 3.25, 9500)], [], 0).notices).toEqual([{ title: "Price Movement", body: "BBCA has moved +3,25% to 9500" }]);
  });

  it("forgets what it notified on an earlier exchange day, whatever the machine's midnight", () => {
    // Near midnight UTC: 06:30 on 16 December in Jakarta, where the day began at 17:00 UTC on the 15th.
    const now = Date.parse("2026-12-15T23:30:00Z");
    const memory = [
      { stockCode: "BBCA", upDown: "up" as const, timestamp: Date.parse("2026-12-15T16:59:59Z") },
      { stockCode: "TLKM", upDown: "up" as const, timestamp: Date.parse("2026-12-15T17:00:01Z") },
      { stockCode: "ASII", upDown: "up" as const, timestamp: Date.parse("2026-12-15T09:00:00Z") },
    ];
    const out = priceMovementNotices([move("BBCA", 3.5), move("TLKM", 3.5)], memory, now);
    expect(out.notices.map((n) => n.body.split(" ")[0])).toEqual(["BBCA"]);
    // Yesterday's ASII goes too; the two moved stocks are stamped now.
    expect(out.memory.map((e) => [e.stockCode, e.timestamp])).toEqual([
      ["BBCA", now],
      ["TLKM", now],
    ]);
  });

  it("takes the stream's change and price for the stock it names", () => {
    const moves = [move("BBCA", 1, 9000), move("TLKM", 0, 4000)];
    expect(applyMovementTicks(moves, [{ seccode: "TLKM", changepct: 3.4, last: 4136 }, { seccode: "XXXX", changepct: 9 }])).toEqual([move("BBCA", 1, 9000), move("TLKM", 3.4, 4136)]);
    expect(applyMovementTicks(moves, [{ seccode: "BBCA", changepct: 1, last: 9000 }])).toBe(moves);
  });
});

describe("the notifier", () => {
  beforeEach(() => {
    useLoginStore.setState({ userid: "demo" });
    useStockAlertStore.setState({ watchlist: ["BBCA"], portfolio: ["BBCA", "TLKM"] });
    useNotifiedStockAlertStore.setState({ showNotification: true, notified: {} });
    useTradeStatusStore.setState({ tradeStatus: { ...INITIAL_TRADE_STATUS, state: "OPEN_SESSION_1" } });
    core.handle("get_marketinfo_latestprice_list", () => ({
      curMsgInfo: [
        { latestPrice: { secCode: "BBCA", changePct: 1.5, last: 9000 } },
        { latestPrice: { secCode: "TLKM", changePct: -3.1, last: 3900 } },
      ],
    }));
    core.handle("subscribe_lastprice", (args) => `lastprice-${(args as { stockCode: string }).stockCode}`);
    core.handle("emit_notification", () => null);
    core.handle("nats_unsubscribe", () => null);
  });
  afterEach(() => cleanup());

  const notices = () => core.calls.filter((c) => c.cmd === "emit_notification").map((c) => (c.args as { payload: { body: string } }).payload.body);

  it("watches the union of the lists and notifies from the latest prices and the stream while the market trades", async () => {
    renderHook(() => usePriceMovementNotifier());
    await waitFor(() => expect(notices()).toEqual(["TLKM has moved -3,10% to 3900"]));
    const asked = core.calls.find((c) => c.cmd === "get_marketinfo_latestprice_list");
    expect(asked?.args).toEqual({ stockList: ["BBCA", "TLKM"] });
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "subscribe_lastprice").length).toBe(2));
    act(() => core.emitNative("lastprice-BBCA", { seccode: "BBCA", changepct: 3.3, last: 9300 }));
    await waitFor(() => expect(notices()).toEqual(["TLKM has moved -3,10% to 3900", "BBCA has moved +3,30% to 9300"]));
    expect(useNotifiedStockAlertStore.getState().notified.demo.map((e) => `${e.stockCode}:${e.upDown}`).sort()).toEqual(["BBCA:up", "TLKM:down"]);
  });

  it("sends nothing outside trading time or with the switch off", async () => {
    for (const [state, show] of [["CLOSED", true], ["OPEN_SESSION_1", false]] as const) {
      useTradeStatusStore.setState({ tradeStatus: { ...INITIAL_TRADE_STATUS, state } });
      useNotifiedStockAlertStore.setState({ showNotification: show });
      const hook = renderHook(() => usePriceMovementNotifier());
      await waitFor(() => expect(core.calls.some((c) => c.cmd === "get_marketinfo_latestprice_list")).toBe(true));
      await act(async () => undefined);
      expect(notices(), `${state} ${show}`).toEqual([]);
      hook.unmount();
    }
  });
});

// @vitest-environment jsdom
// Two copies of one store in this process stand for the same store in two windows: they meet on
// the same broadcast channel and the same local storage, as the windows of the program do.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { settle, waitFor } from "../../test_support/wait";
import { createTop50Store } from "../../features/quotes/top50_store";
import { createAlertStore } from "./alert_store";
import { channelName, pageStore } from "./store_kit";
import { createSystemHealthStore } from "./system_health_store";

// Everything said on a store's channel, in order.
function overhear(name: string) {
  const heard: unknown[] = [];
  const channel = new BroadcastChannel(channelName(name));
  channel.onmessage = (e) => heard.push(e.data);
  return { heard, close: () => channel.close() };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe("persisted stores", () => {
  it("write {state, version} under their name and read it back on the next start", async () => {
    const first = createAlertStore();
    first.getState().setAlertTradeDoneEnable(true);
    expect(JSON.parse(localStorage.getItem("alert_state")!)).toEqual({
      state: {
        alertCorporateActionCalendarEnable: false,
        alertMarketingCampaignEnable: false,
        alertIpoAndTenderOfferEnable: false,
        alertTradeDoneEnable: true,
        alertRebalancingReminderEnable: false,
        alertTradingIdeasEnable: false,
      },
      version: 0,
    });
    const afterReload = createAlertStore();
    expect(afterReload.getState().alertTradeDoneEnable).toBe(true);
  });

  it("leave local storage alone when a change leaves the kept fields as they stand", () => {
    const store = createTop50Store();
    store.getState().setTop50({ filterIndex: { value: "lq45.member", label: "LQ45" }, filteredStockCode: ["BBCA"] });
    const kept = localStorage.getItem("top-50-state");
    const writes = vi.spyOn(Storage.prototype, "setItem");
    try {
      store.getState().showRows([{ stockCode: "BBCA" }]);
      store.getState().setTop50({ sortColumn: "val", desc: false });
      expect(writes.mock.calls.filter(([key]) => key === "top-50-state")).toEqual([]);
      store.getState().setTop50({ filteredStockCode: ["BBRI"] });
      expect(JSON.parse(localStorage.getItem("top-50-state")!).state.filteredStockCode).toEqual(["BBRI"]);
    } finally {
      writes.mockRestore();
    }
    expect(kept).not.toBeNull();
  });

  it("keep only the named fields and drop a stored value of another version", () => {
    type S = { a: number; b: number; setA(n: number): void };
    const make = (version: number) =>
      pageStore<S>({ name: "kit-test", persist: { version, partialize: (s) => ({ a: s.a }) } }, (set) => ({
        a: 1,
        b: 2,
        setA: (a) => set({ a, b: a }),
      }));
    make(1).getState().setA(5);
    expect(JSON.parse(localStorage.getItem("kit-test")!)).toEqual({ state: { a: 5 }, version: 1 });
    expect(make(1).getState()).toMatchObject({ a: 5, b: 2 });
    expect(make(2).getState()).toMatchObject({ a: 1, b: 2 });
  });
});

describe("shared stores", () => {
  it("keep two windows in step, and a window that opens takes over the shared state", async () => {
    type S = { account: string; zoom: number; set(p: Partial<S>): void };
    const make = () =>
      pageStore<S>({ name: "kit-window", persist: true, share: true }, (set) => ({
        account: "",
        zoom: 100,
        set: (p) => set(p),
      }));
    const log = overhear("kit-window");
    const main = make();
    await settle(150); // no one answered: main leads
    main.getState().set({ account: "0012345T" });

    const sub = make();
    await waitFor(() => sub.getState().account === "0012345T", "the newcomer to take over");
    await waitFor(() => log.heard.some((m) => (m as { action: string }).action === "add_new_tab"), "an id");

    sub.getState().set({ zoom: 80 });
    localStorage.removeItem("kit-window"); // what is stored next comes from main

    await waitFor(() => main.getState().zoom === 80, "the change to reach main");
    // Fields not sent stay; storage follows the change applied in the receiving window too.
    expect(main.getState().account).toBe("0012345T");
    expect(JSON.parse(localStorage.getItem("kit-window")!).state).toEqual({ account: "0012345T", zoom: 80 });

    const actions = log.heard.map((m) => (m as { action: string }).action);
    expect(actions.slice(0, 2)).toEqual(["sync", "change"]);
    expect(actions).toContain("add_new_tab");
    // A received change is applied, not sent on: one "change" per local change plus the answer.
    expect(actions.filter((a) => a === "change")).toHaveLength(3);
    log.close();
  });

  it("send only the shared subset through JSON, and the last whole message wins", async () => {
    const log = overhear("system_health_state");
    const a = createSystemHealthStore();
    const b = createSystemHealthStore();
    await settle(150);
    const first = { cpu_usage: 10, memory_percentage: 0.5, total_memory: 8, used_memory: 4 };
    const second = { cpu_usage: 90, memory_percentage: 0.9, total_memory: 8, used_memory: 7 };
    a.getState().setSystemHealth(first);
    b.getState().setSystemHealth(second);
    await waitFor(() => a.getState().systemHealth.cpu_usage === 90 && b.getState().systemHealth.cpu_usage === 10,
      "each window to apply the other's message");
    // Both changed at once: each ends with the message it applied last.
    const changes = log.heard.filter((m) => (m as { action: string }).action === "change");
    expect(changes.at(-2)).toEqual({ action: "change", state: { systemHealth: first } });
    expect(changes.at(-1)).toEqual({ action: "change", state: { systemHealth: second } });
    // A message carries data only: the actions of the window that applied it still act.
    const third = { ...first, cpu_usage: 42 };
    a.getState().setSystemHealth(third);
    expect(a.getState().systemHealth).toEqual(third);
    log.close();
  });

  it("hands the lead to the next window when the leading one goes", async () => {
    const log = overhear("kit-lead");
    const make = () => pageStore<{ n: number }>({ name: "kit-lead", share: true }, () => ({ n: 0 }));
    make();
    await settle(150);
    make();
    await waitFor(() => log.heard.some((m) => (m as { action: string }).action === "add_new_tab"), "an id");
    window.dispatchEvent(new Event("beforeunload"));
    await waitFor(() => log.heard.some((m) => (m as { action: string }).action === "change_main"), "change_main");
    expect(log.heard).toContainEqual({ action: "change_main", id: 1, tabs: [1] });
    log.close();
  });

  it("keep a window's stream ticks to itself, and send them with the next shared change and to a window that opens", async () => {
    const log = overhear("top-50-state");
    const main = createTop50Store();
    await settle(150);
    const rows = [{ stockCode: "BBCA", changePercent: 2 }, { stockCode: "TLKM", changePercent: 1 }];
    main.getState().showRows(rows);
    expect(main.getState()).toMatchObject({ top50StockData: rows, isLoading: false });
    await settle(20);
    expect(log.heard.filter((m) => (m as { action: string }).action === "change")).toEqual([]);

    const opened = createTop50Store();
    await waitFor(() => opened.getState().top50StockData.length === 2, "the window that opens to get the rows");
    const ticked = [{ stockCode: "TLKM", changePercent: 3 }, ...rows.slice(0, 1)];
    main.getState().showRows(ticked);
    main.getState().setTop50({ sortColumn: "val", desc: true });
    await waitFor(() => opened.getState().sortColumn === "val", "the sort to reach the other window");
    expect(opened.getState().top50StockData).toEqual(ticked);
    log.close();
  });
});

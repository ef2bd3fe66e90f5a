// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { answerStreams } from "../../test_support/stream_commands";
import { IdeasTab, PicksTab } from "./ideas_widget";

const core = fakeCoreEachTest();
const TOTAL = 45;

beforeEach(() => {
  answerStreams(core);
  core.handle("ideas_news", (args) => {
    const start = Number((args as { page: number }).page);
    const data = Array.from({ length: Math.max(0, Math.min(20, TOTAL - start)) }, (_, i) => ({ id: start + i + 1, title: `Post ${start + i + 1}`, lastUpdateLabel: "1 hours ago", summary: `<p>Body<img src=x onerror="window.__hit=1"></p>` }));
    return { error: false, totalData: TOTAL, data };
  });
});
afterEach(() => cleanup());

const starts = () => core.calls.filter((c) => c.cmd === "ideas_news").map((c) => (c.args as { page: number }).page);

function scrollToBottom(list: HTMLElement) {
  Object.defineProperty(list, "scrollHeight", { configurable: true, value: 1000 });
  Object.defineProperty(list, "clientHeight", { configurable: true, value: 400 });
  list.scrollTop = 600;
  fireEvent.scroll(list);
}

describe("the ideas tab", () => {
  it("pages by 20 at the bottom of the list, stops at the feed's end, and a refresh starts again at the first 20", async () => {
    render(<IdeasTab />);
    const list = await screen.findByTestId("ideas-list");
    await waitFor(() => expect(list.dataset.count).toBe("20"));
    expect(screen.getByTestId("idea-full").textContent).toContain("Post 1");
    scrollToBottom(list);
    await waitFor(() => expect(list.dataset.count).toBe("40"));
    scrollToBottom(list);
    await waitFor(() => expect(list.dataset.count).toBe("45"));
    scrollToBottom(list);
    await new Promise((r) => setTimeout(r, 300));
    expect(starts()).toEqual([0, 20, 40]);
    act(() => core.emitNative("RefreshKovraIdeas"));
    await waitFor(() => expect(starts()).toEqual([0, 20, 40, 0]));
    await waitFor(() => expect(list.dataset.count).toBe("20"));
    // The post's markup is drawn without what runs or loads.
    expect(list.querySelector("img[onerror]")).toBeNull();
    expect((window as { __hit?: number }).__hit).toBeUndefined();
  });
});

describe("the picks tab", () => {
  it("shows each pick's price, first asked then followed live", async () => {
    core.handle("ideas_stock_picks", () => ({ data: [{ code: "BBCA", type: "hold", range: "9.800 - 10.000", target: "11200", targetPct: "12.00", stopLoss: "9300", stopLossPct: "-7.00" }] }));
    core.handle("get_marketinfo_latestprice_list", () => ({ curMsgInfo: [{ latestPrice: { secCode: "BBCA", last: 10000, prev: 9900, change: 100 } }] }));
    render(<PicksTab />);
    await waitFor(() => expect(screen.getAllByTestId("pick-price")[0].textContent).toBe("10.000 +100 (1.01%)"));
    expect(screen.getByTestId("pick-focus").textContent).toContain("Stop Loss 9300 (-7.00)");
    expect([...screen.getByTestId("pick-focus").querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Buy", "Sell"]);
    await waitFor(() => expect(core.calls.find((c) => c.cmd === "subscribe_lastprice")?.args).toMatchObject({ stockCode: "BBCA" }));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "plugin:event|listen" && String((c.args as { event: string }).event).startsWith("lastprice-BBCA"))).toBe(true));
    const event = String((core.calls.find((c) => c.cmd === "plugin:event|listen" && String((c.args as { event: string }).event).startsWith("lastprice-BBCA"))!.args as { event: string }).event);
    act(() => core.emitNative(event, { seccode: "BBCA", last: 10100, prev: 9900, change: 200 }));
    await waitFor(() => expect(screen.getAllByTestId("pick-price")[0].textContent).toBe("10.100 +200 (2.02%)"));
  });
});

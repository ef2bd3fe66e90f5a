// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { answerStreams } from "../../test_support/stream_commands";
import { widgetRecord } from "../../test_support/widget_records";
import StockDetailWidget from "./stock_detail_widget";
import { changeText } from "./stock_detail_rules";

const core = fakeCoreEachTest();
const args = (a: unknown) => a as Record<string, string>;
afterEach(() => cleanup());

describe("stock detail", () => {
  it("writes the change with its sign and its percent of the previous close", () => {
    expect(changeText(10100, 10000)).toBe("+100 (+1.00%)");
    expect(changeText(9875, 10000)).toBe("-125 (-1.25%)");
    expect(changeText(5, 0)).toBe("+5 (0.00%)");
  });

  it("follows the stock's last price and opens each tab another module lends", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    answerStreams(core);
    core.handle("get_marketinfo_latestprice", () => ({ curMsgInfo: [{ latestPrice: { last: 9875, change: 0, prev: 9875 } }] }));
    core.handle("get_key_statistics", (a) => ({ stock: args(a).stock, marketCap: "1,234", valuation: { peRatio: "20.00" } }));
    render(<StockDetailWidget record={widgetRecord("stk-stock-detail", { item_data: { selectedStock: { value: "BBCA" } } })} />);
    expect((await screen.findByTestId("stock-detail-last")).textContent).toBe("9.875");
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_lastprice" && (c.args as { stockCode: string }).stockCode === "BBCA")).toBe(true));
    const event = core.calls.find((c) => c.cmd === "subscribe_lastprice");
    expect(event).toBeTruthy();
    await act(async () => {
      core.emitNative(`lastprice-BBCA-1`, { seccode: "BBCA", last: 10000, change: 125, prev: 9875 });
      await new Promise((r) => setTimeout(r, 20));
    });
    await waitFor(() => expect(screen.getByTestId("stock-detail-last").textContent).toBe("10.000"));
    expect(screen.getByTestId("stock-detail-price").textContent).toContain("+125 (+1.27%)");
    expect((screen.getByRole("button", { name: "Sell" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("tab", { name: "Key Stats" }));
    expect((await screen.findByTestId("ks-valuation")).textContent).toContain("20.00");
    expect(core.calls.filter((c) => c.cmd === "get_key_statistics").map((c) => (c.args as { stock: string }).stock)).toEqual(["BBCA"]);
    // The broker and corporate-action tabs draw what the brokers and corporate modules lend.
    for (const tab of ["Broker Flow", "Broker Summary", "Corp Action"]) {
      fireEvent.click(screen.getByRole("tab", { name: tab }));
      expect(screen.getByRole("tab", { name: tab }).getAttribute("aria-selected")).toBe("true");
      expect(screen.queryByTestId("stock-detail-unlent")).toBeNull();
    }
  });
});

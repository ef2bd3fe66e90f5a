// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { waitFor } from "../../test_support/wait";
import { LiveTradeDetail } from "./live_trade_detail";

const core = storeTestEachTest();
afterEach(cleanup);

const trade = (code: string, tradeNo: string) => ({ tradeTime: "100000", secCode: code, boardCode: "RG", price: 100, volumeLot: 1, tradeNo });
const row = (code: string, tradeNo: string) => ({ time: "100001", board: "RG", code, price: 101, change: 1, changePercent: "1.00", lot: 2, value: 20200, buysell: "buy", action: "BUY", tradeNo });

describe("the per-stock running trade", () => {
  it("shows the stock's history, puts its streamed trades in front under the caller's listener, and leaves it on unmount", async () => {
    const calls: string[] = [];
    core.handle("get_live_trade", (a) => {
      expect(a).toEqual({ limit: 53, dir: "up", stock: "BBCA" });
      return { latestTradeDetail: [trade("BBCA", "2"), trade("TLKM", "9"), trade("BBCA", "1")] };
    });
    for (const cmd of ["subscribe_live_trade_all", "unsubscribe_live_trade_all"]) {
      core.handle(cmd, (a) => {
        calls.push(`${cmd} ${(a as { listenerName: string }).listenerName}`);
        return null;
      });
    }
    const view = render(<LiveTradeDetail stockCode="BBCA" rowCount={3} listenerName="livetrade_stock_detail" />);
    const numbers = () => [...document.querySelectorAll("tbody tr[data-row-index]")].map((r) => r.textContent ?? "").filter(Boolean);
    await waitFor(() => numbers().length === 2, "the stock's history");
    await waitFor(() => calls.includes("subscribe_live_trade_all livetrade_stock_detail"), "the stream");
    expect(calls).toEqual(["unsubscribe_live_trade_all livetrade_stock_detail", "subscribe_live_trade_all livetrade_stock_detail"]);

    // Another stock's trades pass by; this stock's come first and the list keeps its three rows.
    core.emitNative("livetrade_stock_detail", [row("TLKM", "10"), row("BBCA", "3"), row("BBCA", "4")]);
    await waitFor(() => numbers().length === 3, "the streamed trades");
    expect(screen.getAllByText("101")).toHaveLength(2);

    view.unmount();
    await waitFor(() => calls.length === 3, "the stream's end");
    expect(calls[2]).toBe("unsubscribe_live_trade_all livetrade_stock_detail");
  });
});

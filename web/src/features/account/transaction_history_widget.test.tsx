// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { priced, useStockPositionStore } from "../../context/stores/stock_position_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import TransactionHistoryWidget, { sixMonths, stockTrades } from "./transaction_history_widget";

const core = fakeCoreEachTest();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-12-16T18:00:00Z")); // already the 17th in Jakarta
  useAccountStore.setState({ currentUserId: "0010001T" });
  useStockPositionStore.setState({ stockPosData: {}, assetAllocationdata: {} });
  core.handle("get_marketinfo_latestprice", () => ({ curMsgInfo: [{ latestPrice: { last: 4100, change: 100, prev: 4000 } }] }));
  core.handle("subscribe_lastprice", () => "lastprice-TLKM");
  core.handle("nats_unsubscribe", () => null);
  core.handle("get_trade_list_history", () => ({
    tradelist: [
      { tradeDate: "20261215", tradeTime: "09:15:02", buySell: "B", volume: 2, price: 4000, shares: 200 },
      { tradeDate: "20261216", tradeTime: "10:01:00", buySell: "S", volume: 1, price: 4100, shares: 100 },
    ],
  }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("transaction history", () => {
  it("reads the service's trade list and a paged answer's rows alike", () => {
    expect(stockTrades({ data: [{ tradeDate: "2026-12-16", buySell: "B", tradeVolume: 300, tradePrice: 50, tradeQty: 300 }] })).toEqual([
      { tradeDate: "2026-12-16", tradeTime: "", buySell: "B", volume: 3, price: 50, shares: 300 },
    ]);
    expect(stockTrades(null)).toEqual([]);
    expect(sixMonths(new Date(2026, 7, 31))).toEqual({ from: "20260228", to: "20260831" });
    expect(sixMonths(new Date(2026, 11, 17))).toEqual({ from: "20260617", to: "20261217" });
  });

  it("lists the stock's trades of six months under its live price; the share card only for a holding", async () => {
    render(<TransactionHistoryWidget record={widgetRecord("stk-transaction-history", { item_data: { stockCode: "TLKM" } })} />);
    const widget = await screen.findByTestId("transaction-history");
    await within(widget).findByText("Beli");
    const rows = within(widget).getAllByRole("row").map((r) => r.textContent);
    expect(rows.some((t) => t?.includes("15/12/2026 09:15:02") && t.includes("Beli") && t.includes("800.000"))).toBe(true);
    expect(rows.some((t) => t?.includes("Jual") && t.includes("410.000"))).toBe(true);
    expect(core.calls.find((c) => c.cmd === "get_trade_list_history")?.args).toEqual({ clientCode: "0010001T", dateFrom: "20260617", dateTo: "20261217", page: 1, stockCode: "TLKM" });
    await waitFor(() => expect(screen.getByTestId("transaction-history-price").textContent).toContain("4.100"));
    expect(screen.getByTestId("transaction-history-price").textContent).toContain("+100 (+2,50)%");

    const share = screen.getByRole("button", { name: "Share" }) as HTMLButtonElement;
    expect(share.disabled).toBe(true);
    const base = { instrCode: "TLKM", instrQty: 200, sellQty: 200, avgPrice: 4000, reffPrice: 4100, latestPrice: null };
    useStockPositionStore.setState({ stockPosData: { "0010001T": [priced(base, 4100, 200)] } });
    await waitFor(() => expect(share.disabled).toBe(false));
    fireEvent.click(share);
    const card = await screen.findByTestId("share-card");
    expect(card.textContent).toContain("Saya dapat return Saham");
    expect(card.textContent).toContain("+2,50%");
    fireEvent.click(within(card).getByRole("button", { name: "Close share card" }));
    expect(screen.queryByTestId("share-card")).toBeNull();
  });
});

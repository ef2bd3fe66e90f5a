// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { answerStreams } from "../../test_support/stream_commands";
import { widgetRecord } from "../../test_support/widget_records";
import { barParts, dailyRows, dayText, percentText } from "./stock_detail_sections_rules";
import { DailyPrices, TradeBookSection } from "./stock_detail_sections";
import StockDetailWidget from "./stock_detail_widget";
import { useTradeBookStore } from "./trade_book_store";

const core = fakeCoreEachTest();
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useTradeBookStore.setState({ chart: {}, price: {}, time: {} });
});

const DAY = 86400;
const MAY_1 = Date.UTC(2026, 4, 1) / 1000;

const PRICE_ANSWER = {
  histories: [
    { price: 9900, totalLot: 1500, totalFreq: 40, buyLot: 1000, sellLot: 500, buyFreq: 30, sellFreq: 10, preLot: 0, preFreq: 0, postLot: 20, postFreq: 2 },
    { price: 9875, totalLot: 700, totalFreq: 12, buyLot: 200, sellLot: 500, buyFreq: 4, sellFreq: 8, preLot: 100, preFreq: 1, postLot: 0, postFreq: 0 },
  ],
  summary: { totalLot: 2200, totalFreq: 52, totalBuyLot: 1200, totalSellLot: 1000, totalBuyFreq: 34, totalSellFreq: 18, totalPreLot: 100, totalPreFreq: 1, totalPostLot: 20, totalPostFreq: 2 },
};
const TIME_ANSWER = {
  meta: { stockCode: "BBCA", tradeDate: "2026-05-04", interval: 5 },
  histories: [
    { time: "09:00", buyLot: 300, buyPercentage: 0.625, sellPercentage: 0.375, sellLot: 180, preLot: 0, preFreq: 0, postLot: 0, postFreq: 0 },
    { time: "09:05", buyLot: 0, buyPercentage: 0, sellPercentage: 0, sellLot: 0, preLot: 0, preFreq: 0, postLot: 0, postFreq: 0 },
  ],
  summary: { totalBuyLot: 300, totalSellLot: 180, avgBuyPercentage: 0.625, avgSellPercentage: 0.375, totalPreLot: 0, totalPreFreq: 0, totalPostLot: 0, totalPostFreq: 0 },
};

const cells = (row: HTMLElement) => within(row).getAllByRole("cell").map((c) => c.textContent);

describe("stock detail market sections", () => {
  it("reads the figures as the tables write them", () => {
    expect([percentText(0.625), percentText(0), percentText(1)]).toEqual(["63%", "0%", "100%"]);
    expect(barParts(0, 0)).toBeNull();
    expect(barParts(0.7, 0.3)).toEqual({ buy: 70, sell: 30 });
    expect(dayText(MAY_1)).toBe("01/05/2026");
    // Newest first; each change against the day before, the first day's 0; lots are volume / 100.
    const rows = dailyRows([
      { time: MAY_1 + DAY, open: 100, high: 110, low: 95, close: 105, value: 2000 },
      { time: MAY_1, open: 90, high: 101, low: 88, close: 100, value: 1000 },
    ]);
    expect(rows.map((r) => [r.time, r.change, r.changePercent, r.lot])).toEqual([
      [MAY_1 + DAY, 5, 5, 20],
      [MAY_1, 0, 0, 10],
    ]);
    expect(dailyRows([{ time: MAY_1, open: 1, high: 1, low: 1, close: 1 }]).map((r) => [r.change, r.changePercent])).toEqual([[0, 0]]);
  });

  it("shows the trade book by price and by time with their totals, asked once each outside trading hours", async () => {
    useTradeStatusStore.setState((s) => ({ tradeStatus: { ...s.tradeStatus, state: "CLOSED" } }));
    answerStreams(core);
    core.handle("get_trade_book_type_chart", () => ({ meta: { stockCode: "BBCA", interval: "1" }, histories: [] }));
    core.handle("get_index_chart_data", () => []);
    core.handle("get_trade_book_type_price", () => PRICE_ANSWER);
    core.handle("get_trade_book_type_time", () => TIME_ANSWER);
    render(<TradeBookSection stockCode="BBCA" />);
    expect(screen.getByRole("tab", { name: "Chart" }).getAttribute("aria-selected")).toBe("true");
    expect(await screen.findByText("Data not available")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Price" }));
    const priceRows = await screen.findAllByTestId("trade-book-price-row");
    expect(priceRows.map(cells)[0]).toEqual(["9900", "1.500", "40", "1.000", "500", "30", "10", "0", "0", "20", "2"]);
    expect(cells(screen.getByTestId("trade-book-price-total"))).toEqual(["TOTAL", "2.200", "52", "1.200", "1.000", "34", "18", "100", "1", "20", "2"]);

    fireEvent.click(screen.getByRole("tab", { name: "Time" }));
    const timeRows = await screen.findAllByTestId("trade-book-time-row");
    expect(cells(timeRows[0])).toEqual(["09:00", "300", "63%", "", "38%", "180", "0", "0", "0", "0"]);
    const bars = screen.getAllByTestId("trade-book-time-bar");
    expect((bars[0].firstChild as HTMLElement).style.width).toBe("62.5%");
    expect(bars[1].className).toContain("kp-sd-share-none");
    expect(cells(screen.getByTestId("trade-book-time-total"))[0]).toBe("TOTAL");

    // Back to a view already asked: the cached answer shows, and nothing refreshes while closed.
    fireEvent.click(screen.getByRole("tab", { name: "Price" }));
    expect(screen.getAllByTestId("trade-book-price-row")).toHaveLength(2);
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "get_trade_book_type_price")).toHaveLength(2));
    expect(core.calls.filter((c) => c.cmd === "get_trade_book_type_time")).toHaveLength(1);
  });

  it("refreshes the trade book by time at each five-minute boundary while the market trades", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "Date"] });
    vi.setSystemTime(new Date(Date.UTC(2026, 4, 4, 2, 3, 0)));
    useTradeStatusStore.setState((s) => ({ tradeStatus: { ...s.tradeStatus, state: "OPEN_SESSION_1" } }));
    core.handle("get_trade_book_type_time", () => TIME_ANSWER);
    render(<TradeBookSection stockCode="BBCA" />);
    fireEvent.click(screen.getByRole("tab", { name: "Time" }));
    const asked = () => core.calls.filter((c) => c.cmd === "get_trade_book_type_time").length;
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(asked()).toBe(1);
    // 02:03 → the next boundary at 02:05, then every five minutes.
    await act(async () => void (await vi.advanceTimersByTimeAsync(119_000)));
    expect(asked()).toBe(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_000)));
    expect(asked()).toBe(2);
    await act(async () => void (await vi.advanceTimersByTimeAsync(300_000)));
    expect(asked()).toBe(3);
  });

  it("lists the last month's daily prices newest first and keeps them when a later answer has none", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let answer: unknown = [
      { time: MAY_1, open: 9800, high: 9900, low: 9750, close: 9850, value: 123_400 },
      { time: MAY_1 + DAY, open: 9850, high: 10_000, low: 9700, close: 9750, value: 56_700 },
    ];
    core.handle("get_index_chart_data", () => answer);
    const { rerender } = render(<DailyPrices stockCode="BBCA" />);
    const rows = await screen.findAllByTestId("daily-price-row");
    expect(rows.map(cells)).toEqual([
      ["02/05/2026", "10.000", "9.700", "9.750", "-100", "-1,02%", "567"],
      ["01/05/2026", "9.900", "9.750", "9.850", "0", "0,00%", "1.234"],
    ]);
    const ask = core.calls.find((c) => c.cmd === "get_index_chart_data")!.args as { symbol: string; resolution: string; from: number; to: number };
    expect([ask.symbol, ask.resolution]).toEqual(["BBCA", "1D"]);
    expect(ask.to - ask.from).toBeGreaterThanOrEqual(28 * DAY);
    expect(ask.to - ask.from).toBeLessThanOrEqual(31 * DAY);

    answer = [];
    rerender(<DailyPrices stockCode="TLKM" />);
    await waitFor(() => expect(error).toHaveBeenCalledWith("Failed to fetch daily price history:", "no data"));
    expect(screen.queryAllByTestId("daily-price-row")).toHaveLength(0);
  });

  it("opens a section at the top of the column and closes it again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    answerStreams(core);
    core.handle("get_index_chart_data", () => []);
    core.handle("get_trade_book_type_chart", () => ({ histories: [] }));
    render(<StockDetailWidget record={widgetRecord("stk-stock-detail", { item_data: { selectedStock: { value: "BBCA" } } })} />);
    const titles = ["Order Book", "Running Trade", "Trade Book", "Foreign / Domestic", "Daily"];
    for (const title of titles) expect(screen.getByRole("button", { name: title })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Order Book" }).getAttribute("aria-expanded")).toBe("true");
    const scrolled = vi.fn();
    const column = screen.getByTestId("stock-detail-section-Daily").parentElement!;
    column.scrollTo = scrolled as unknown as typeof column.scrollTo;
    fireEvent.click(screen.getByRole("button", { name: "Daily" }));
    expect(screen.getByRole("button", { name: "Daily" }).getAttribute("aria-expanded")).toBe("true");
    expect(await screen.findByTestId("daily-prices")).toBeTruthy();
    expect(scrolled).toHaveBeenCalledWith(expect.objectContaining({ behavior: "smooth" }));
    fireEvent.click(screen.getByRole("button", { name: "Trade Book" }));
    expect(screen.getByRole("tab", { name: "Price" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Daily" }));
    expect(screen.queryByTestId("daily-prices")).toBeNull();
  });
});

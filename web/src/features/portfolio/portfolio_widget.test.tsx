// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installProvided, Slot } from "../../components/widget/slot";
import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { priced, useSettlementScheduleStore, useStockPositionStore, type PositionRow } from "../../context/stores/stock_position_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { updateActiveWidget, setCanvasElement } from "../../components/widget/widget_opener";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { portfolioModule } from "./index";
import { totalGainPct } from "./portfolio_list";
import PortfolioWidget, { marketSellItems, todaysReturn } from "./portfolio_widget";

// The analytics client itself is the stand-in, so every event the widget sends is seen.
const tracked = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("mixpanel-browser", () => ({
  default: { init: () => ({ register: () => undefined, track: (event: string, props: unknown) => tracked.push([event, props]) }) },
}));
const events = (prefix = "portfolio_") => tracked.filter(([name]) => name.startsWith(prefix));

const core = fakeCoreEachTest();

const position = (code: string, qty: number, avail: number, avg: number, last: number) => ({
  instrCode: code,
  sellQty: avail,
  avgPrice: avg,
  reffPrice: last,
  gainLoss: (avg - last) * avail,
  instrQty: qty,
  eqMkt: qty * last,
  pct: avg ? (last - avg) / avg : 0,
  uglv: qty * last - qty * avg,
  glpct: avg ? ((qty * last - qty * avg) / (qty * avg)) * 100 : 0,
  buy_value: qty * avg,
  latestPrice: { boardCode: "RG", secCode: code, last, change: 10, changePct: 1, prev: last - 10 },
});

// The same holding as the allocation answers it; the tab lists these rows.
const allocated = (code: string, qty: number, avg: number, last: number) => ({
  instrCode: code,
  avgPrice: avg,
  reffPrice: last,
  gainLoss: 0,
  instrQty: qty,
  eqMkt: qty * last,
  pct: 0,
  latestPrice: { boardcode: "RG", secCode: code, last, change: 10, changepct: 1, prev: last - 10, lastupdate: null, time: null },
});
const allocation = (...rows: Array<ReturnType<typeof allocated>>) => ({ StockPortfolio: { status: "00", assetAllocationList: rows } });

const rowOf = (code: string, qty: number, sellQty: number, avg: number, last: number): PositionRow =>
  priced({ instrCode: code, instrQty: qty, sellQty, avgPrice: avg, reffPrice: 0, latestPrice: { boardcode: "RG", secCode: code, last, change: 0, changepct: 0, prev: last - 10 } }, last, sellQty);

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  useAccountStore.setState({ currentUserId: "0010001T" });
  useAuthStore.setState({ userAccessToken: userToken({ preferred_username: "demo", list_acc: ["0010001T"] }) });
  useStockPositionStore.setState({ stockPosData: {}, assetAllocationdata: {} });
  useStockInit.setState({ remappedStockItem: [] });
  useSettlementScheduleStore.setState({ new_settlement_schedule: [] });
  useCashPositionStore.setState({ cashPosData: { "0010001T": { accno: "0010001T", cashBalance: 1_500_000, tradingLimit: 2_000_000, cashonhand: 1_400_000, rratio: 0, bonds: 0, mfBuyingPower: 0, cashAvailForWithdraw: 0 } } });
  usePinValidationStore.setState({ pinAuthenticated: true });
  core.handle("get_stock_portfolio_asset_allocation", () => allocation(allocated("BBCA", 200, 9000, 9500), allocated("TLKM", 50, 4000, 3900)));
  core.handle("get_formatted_all_acc_stock_pos", () => [position("BBCA", 200, 200, 9000, 9500), position("TLKM", 50, 50, 4000, 3900)]);
  core.handle("post_portofolio_settlement_schedule", () => ({ Json: { settlement: [{ date: "16-12-2026", payable: 1_800_000 }] } }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("portfolio figures", () => {
  it("sells whole lots of the chosen stocks that can be sold, in code order", () => {
    const rows = [rowOf("TLKM", 250, 250, 1, 1), rowOf("BBCA", 100, 99, 1, 1), rowOf("ASII", 100, 100, 1, 1)];
    let n = 0;
    expect(marketSellItems(rows, ["TLKM", "BBCA", "ASII"], () => `R${n++}`)).toEqual([
      { clOrderRef: "R0", stockCode: "ASII", ordType: 3, ordQty: 100 },
      { clOrderRef: "R1", stockCode: "TLKM", ordType: 3, ordQty: 200 },
    ]);
    expect(marketSellItems(rows, ["BBCA"], () => "R")).toEqual([]);
  });

  it("totals the return of today and the gain over rows without a buy value as 0", () => {
    expect(todaysReturn([rowOf("A", 100, 100, 1, 110)])).toEqual({ value: 1000, pct: (1000 / 10000) * 100 });
    expect(todaysReturn([])).toEqual({ value: 0, pct: 0 });
    expect(totalGainPct([rowOf("A", 100, 100, 0, 10)])).toBe(0);
  });
});

describe("portfolio widget", () => {
  it("shows the cash, the positions with their gain and the settlement, and masks money when hidden", async () => {
    render(<PortfolioWidget record={widgetRecord("stk-portfolio")} />);
    const list = await screen.findByTestId("portfolio-list");
    await within(list).findByText("BBCA");
    expect(screen.getByTestId("cash-balance").textContent).toBe("1.500.000");
    const bbca = within(list).getByText("BBCA").closest("tr")!;
    expect(bbca.textContent).toContain("+100.000");
    expect(bbca.textContent).toContain("1.900.000");
    await waitFor(() => expect(screen.getByTestId("portfolio-settlement").textContent).toContain("1.800.000"));

    fireEvent.click(screen.getByRole("button", { name: "Hide Balance" }));
    expect(screen.getByTestId("cash-balance").textContent).toBe("********");
    expect(within(list).getByText("BBCA").closest("tr")!.textContent).not.toContain("+100.000");
    expect(screen.getByTestId("portfolio-settlement").textContent).not.toContain("1.800.000");
  });

  it("sells the selection at the market after the confirmation and reports each stock", async () => {
    core.handle("get_formatted_all_acc_stock_pos", () => [position("BBCA", 200, 200, 9000, 9500), position("TLKM", 300, 300, 4000, 3900)]);
    core.handle("get_stock_portfolio_asset_allocation", () => allocation(allocated("BBCA", 200, 9000, 9500), allocated("TLKM", 300, 4000, 3900)));
    core.handle("post_order_market_bulk_sell", () => [
      { status: 0, message: "Order sent", data: { stockCode: "BBCA" } },
      { status: 0, message: "Order sent", data: { stockCode: "TLKM" } },
    ]);
    // TLKM stands on the special monitoring board: the confirmation marks it.
    useStockInit.setState({
      remappedStockItem: [{ value: "TLKM", label: "TLKM", isAccellrt: false, stockName: "Telkom", notation: "X", notationCode: ["X"], isMargin: false }],
    });
    render(<PortfolioWidget record={widgetRecord("stk-portfolio")} />);
    const list = await screen.findByTestId("portfolio-list");
    await within(list).findByText("BBCA");
    const sell = screen.getByRole("button", { name: "Market Order Sell" }) as HTMLButtonElement;
    expect(sell.disabled).toBe(true);
    fireEvent.click(screen.getByRole("switch", { name: "Market order sell" }));
    // One box after the other, with no price moving in between to redraw the second row.
    fireEvent.click(screen.getByRole("checkbox", { name: "Select BBCA" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select TLKM" }));
    expect(sell.disabled).toBe(false);
    fireEvent.click(sell);
    const dialog = await screen.findByRole("dialog", { name: "Sell Order Confirmation" });
    expect(within(dialog).getByText("Code").closest("tr")!.textContent).toBe("CodeBBCA, TLKMX");
    fireEvent.click(within(dialog).getByRole("button", { name: "CONFIRM SELL" }));
    await screen.findByText("We're processing your orders.");
    expect(screen.getByText("BBCA: Order sent")).toBeTruthy();
    expect(screen.getByText("TLKM: Order sent")).toBeTruthy();
    const call = core.calls.find((c) => c.cmd === "post_order_market_bulk_sell");
    expect(call?.args).toMatchObject({
      clientCode: "0010001T",
      listSell: [
        { stockCode: "BBCA", ordType: 3, ordQty: 200 },
        { stockCode: "TLKM", ordType: 3, ordQty: 300 },
      ],
    });
    await act(async () => undefined);
  });
});

describe("portfolio list panel", () => {
  it("lists the account's positions without value, actions or footer and hands a clicked code over", async () => {
    installProvided(portfolioModule.provides ?? []);
    const picked: string[] = [];
    render(<Slot name="portfolio-list" accountCode="0010001T" onStock={(code) => picked.push(code)} />);
    const panel = await screen.findByTestId("portfolio-list-panel");
    const code = await within(panel).findByRole("button", { name: "TLKM" });
    const headers = within(panel).getAllByRole("columnheader").map((h) => h.textContent);
    expect(headers).toContain("Unreal. G/L");
    expect(headers).not.toContain("Value");
    expect(headers).not.toContain("Action");
    expect(panel.textContent).not.toContain("TOTAL");
    expect(code.closest("tr")!.textContent).toContain("-5.000");
    fireEvent.click(code);
    expect(picked).toEqual(["TLKM"]);

    // Locked money stays masked; prices stay shown.
    act(() => usePinValidationStore.setState({ pinAuthenticated: false }));
    expect(code.closest("tr")!.textContent).not.toContain("-5.000");
    expect(code.closest("tr")!.textContent).toContain("3.900");
  });
});

describe("portfolio analytics", () => {
  it("reports the opening with where from and the stock count, once for a new widget", () => {
    useAccountStore.setState({ widgetUserId: WIDGET_USER });
    useWidgetStore.setState({ widgetData: [] });
    setCanvasElement(() => document.createElement("div"));
    useStockPositionStore.setState({ assetAllocationdata: { "0010001T": [rowOf("BBCA", 100, 100, 1, 1), rowOf("TLKM", 100, 100, 1, 1)] } });
    updateActiveWidget({ id: "stk-portfolio", origin: "hotkey" });
    updateActiveWidget({ id: "stk-portfolio", origin: "menu" });
    expect(events("portfolio_opened")).toEqual([["portfolio_opened", { "Entry Point": "Hotkey", "Default Tab": "Portfolio", "Stock Count": 2 }]]);
  });

  it("reports each control of the portfolio tab with its tab, action or stock", async () => {
    useStockPositionStore.setState({ assetAllocationdata: { "0010001T": [rowOf("BBCA", 200, 200, 9000, 9500)] } });
    render(<PortfolioWidget record={widgetRecord("stk-portfolio")} />);
    const list = await screen.findByTestId("portfolio-list");
    await within(list).findByText("BBCA");
    tracked.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    fireEvent.click(screen.getByRole("button", { name: "Hide Balance" }));
    fireEvent.click(screen.getByRole("button", { name: "Show Balance" }));
    fireEvent.click(screen.getByRole("button", { name: /SETTLEMENT/ }));
    fireEvent.click(screen.getByRole("button", { name: /SETTLEMENT/ }));
    fireEvent.click(screen.getByRole("button", { name: "Buy BBCA" }));
    fireEvent.click(screen.getByRole("button", { name: "Sell TLKM" }));
    fireEvent.click(screen.getByRole("switch", { name: "Market order sell" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select BBCA" }));
    fireEvent.click(screen.getByRole("button", { name: "Market Order Sell" }));
    fireEvent.click(await screen.findByRole("button", { name: "CANCEL" }));
    fireEvent.click(screen.getByRole("switch", { name: "Market order sell" }));
    fireEvent.click(screen.getByRole("tab", { name: "Gain/Loss" }));
    fireEvent.click(screen.getByRole("tab", { name: "Gain/Loss" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(events()).toEqual([
      ["portfolio_refreshed", { Tab: "Portfolio" }],
      ["portfolio_hide_balance_toggled", { Action: "Hide" }],
      ["portfolio_hide_balance_toggled", { Action: "Show" }],
      ["portfolio_settlement_toggled", { Action: "Collapse" }],
      ["portfolio_settlement_toggled", { Action: "Expand" }],
      ["portfolio_stock_buy_clicked", { "Stock Symbol": "BBCA", "Entry Point": "Portfolio_List", "Is Margin": false }],
      ["portfolio_stock_sell_clicked", { "Stock Symbol": "TLKM", "Entry Point": "Portfolio_List", "Unreal GL Pct": -2.5 }],
      ["portfolio_market_order_sell_toggle", { Action: "ON" }],
      ["portfolio_market_order_sell_clicked", { "Stock Count": 1 }],
      ["portfolio_market_order_sell_toggle", { Action: "OFF" }],
      ["portfolio_tab_switched", { Tab: "Gain_Loss" }],
      ["portfolio_closed", { "Last Tab Viewed": "Gain_Loss" }],
    ]);
  });
});

describe("potential return", () => {
  beforeEach(() => {
    // 12:00 in Jakarta on 16 December 2026.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-16T05:00:00Z"));
    core.handle("get_account_info", () => ({ data: [{ accno: "0010001T", accname: "Demo" }] }));
    core.handle("get_historical_return", () => ({ data: [] }));
  });
  const asked = () => core.calls.filter((c) => c.cmd === "get_historical_return").map((c) => [(c.args as { startdate: string }).startdate, (c.args as { enddate: string }).enddate]);
  const idle = () => waitFor(() => expect((screen.getByLabelText("Periode Range Date") as HTMLInputElement).disabled).toBe(false));

  it("picks whole months in the monthly view, never after today, and reports the period and the view", async () => {
    render(<PortfolioWidget record={widgetRecord("stk-portfolio")} />);
    fireEvent.click(screen.getByRole("tab", { name: "Potential Return" }));
    await idle();
    expect(asked()).toEqual([["2025-12-01", "2026-12-16"]]);

    fireEvent.click(screen.getByRole("button", { name: "Monthly" }));
    await idle();
    expect(asked().at(-1)).toEqual(["2025-11-01", "2026-12-16"]);
    fireEvent.click(screen.getByLabelText("Periode Range Date"));
    const picker = screen.getByRole("dialog", { name: "Date picker" });
    expect(within(picker).queryByRole("grid")).toBeNull();
    fireEvent.click(within(picker).getByRole("button", { name: "Mar" }));
    fireEvent.click(within(picker).getByRole("button", { name: "Dec" }));
    await idle();
    // From the month before March, up to today rather than the month's end.
    expect(asked().at(-1)).toEqual(["2026-02-01", "2026-12-16"]);
    expect((screen.getByLabelText("Periode Range Date") as HTMLInputElement).value).toBe("03/2026 - 12/2026");

    fireEvent.click(screen.getByLabelText("Periode Range Date"));
    fireEvent.click(within(screen.getByRole("dialog", { name: "Date picker" })).getByRole("button", { name: "Next year" }));
    expect(within(screen.getByRole("dialog", { name: "Date picker" })).getByRole("button", { name: "Jan" }).hasAttribute("disabled")).toBe(true);

    // Hidden money draws no chart.
    fireEvent.click(screen.getByRole("button", { name: "Hide Balance" }));
    fireEvent.click(screen.getByRole("button", { name: "Chart" }));
    expect(screen.getByText("Chart Locked")).toBeTruthy();
    expect(events("portfolio_potential_return")).toEqual([
      ["portfolio_potential_return_period_changed", { Period: "Monthly", "Date Range Start": "2025-12-01", "Date Range End": "2026-12-16" }],
      ["portfolio_potential_return_view_toggled", { View: "Chart" }],
    ]);
  });
});

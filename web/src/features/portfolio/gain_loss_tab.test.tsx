// @vitest-environment jsdom
// The realised gain and loss of a period: today's sales from the day's own figures first (only when
// the period ends today), then every booked sale of the range on one page, with the totals.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAuthStore } from "../../context/auth/auth_store";
import { userToken } from "../../context/auth/test_tokens";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { GainLossTab, tradeDateText, totalYield, type RealisedRow } from "./gain_loss_tab";

const core = fakeCoreEachTest();

const booked = (stockId: string, sellLot: number, avgBuyPrice: number, avgSellPrice: number): RealisedRow => ({
  tradeDate: "10-Dec-2026",
  stockId,
  sellLot,
  avgBuyPrice,
  avgSellPrice,
  gainLoss: (avgSellPrice - avgBuyPrice) * sellLot * 100,
  pctGainLoss: ((avgSellPrice - avgBuyPrice) / avgBuyPrice) * 100,
});

beforeEach(() => {
  // 12:00 in Jakarta on 16 December 2026.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-12-16T05:00:00Z"));
  useAuthStore.setState({ userAccessToken: userToken({ preferred_username: "demo", list_acc: ["0010001T"] }) });
  core.handle("get_account_info", () => ({ data: [{ accno: "0010001T", accname: "Demo Trader" }] }));
  core.handle("post_realize_today_perstock", () => ({
    realize: 20_000,
    portfolio: [
      { stock: "TLKM", avg_buy: 4000, avg_sell: 4100, realized: 20_000, sell_volume: 200 },
      { stock: "ASII", avg_buy: 5000, avg_sell: 0, realized: 0, sell_volume: 0 },
    ],
  }));
  core.handle("get_gain_loss_summary", () => ({ data: { performance: 150_000, totalTrx: 2 } }));
  core.handle("get_gain_loss_detail", () => ({ data: [booked("BBCA", 1, 9000, 10_000), booked("BBRI", 2, 5000, 5250)] }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const args = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const codes = () => [...document.querySelectorAll("tr[data-row-index]")].map((r) => r.querySelector("b")?.textContent);

describe("gain and loss", () => {
  it("lists today's sales with a selling price before the booked ones and totals both", async () => {
    render(<GainLossTab account="0010001T" locked={false} />);
    await waitFor(() => expect(codes()).toEqual(["TLKM", "BBCA", "BBRI"]));
    expect(args("get_gain_loss_summary")).toEqual([{ clientCode: "0010001T", dateFrom: "20261116", dateTo: "20261216" }]);
    // All the range's sales on one page.
    expect(args("get_gain_loss_detail")).toEqual([{ clientCode: "0010001T", dateFrom: "20261116", dateTo: "20261216", page: "1", size: "2" }]);
    expect(args("post_realize_today_perstock")).toEqual([{ userid: "demo", ops: "profit", accno: "0010001T" }]);
    expect(screen.getByTestId("realised-total").textContent).toBe("Rp +170.000");
    expect(screen.getByText("Hai,").textContent).toContain("Demo Trader");
    const tlkm = screen.getAllByRole("row").find((r) => r.textContent?.includes("TLKM"))!;
    expect(tlkm.textContent).toContain("16 Dec 2026");
    expect(tlkm.textContent).toContain("+2,50%");
    // Footer: Σ gain over Σ (avg buy × lots × 100): 20.000 + 100.000 + 50.000 over 800.000 + 900.000 + 1.000.000.
    expect(screen.getByText("TOTAL").closest("tr")!.textContent).toContain("+6,30%");
  });

  it("asks no sales of today for a range that ends yesterday, and says so when there are none", async () => {
    core.handle("get_gain_loss_summary", () => ({ data: null }));
    core.handle("post_realize_today_perstock", () => ({ realize: 0, portfolio: [] }));
    render(<GainLossTab account="0010001T" locked={false} />);
    await screen.findByTestId("gain-loss-empty");
    core.calls.length = 0;
    fireEvent.click(screen.getByLabelText("Periode Range Date"));
    const december = screen.getByRole("grid", { name: "Desember 2026" });
    expect(within(december).getByRole("button", { name: "17" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(within(december).getByRole("button", { name: "1" }));
    fireEvent.click(within(december).getByRole("button", { name: "15" }));
    await waitFor(() => expect(args("get_gain_loss_summary")).toEqual([{ clientCode: "0010001T", dateFrom: "20261201", dateTo: "20261215" }]));
    expect(args("post_realize_today_perstock")).toEqual([]);
    expect(args("get_gain_loss_detail")).toEqual([]);
    expect(screen.getByText("Belum ada Realized Gain/Loss")).toBeTruthy();
    expect(screen.getByText("Anda belum memiliki realized gain/loss")).toBeTruthy();
    expect(screen.getByTestId("realised-total").textContent).toBe("Rp 0");
  });

  it("reports a chosen period with its days and masks the amounts while locked", async () => {
    const periods: unknown[] = [];
    const { rerender } = render(<GainLossTab account="0010001T" locked={false} onPeriodChanged={(p, from, to) => periods.push([p, from.getDate(), to.getDate()])} />);
    await waitFor(() => expect(codes()).toHaveLength(3));
    fireEvent.click(screen.getByRole("button", { name: "1D" }));
    await waitFor(() => expect(args("get_gain_loss_summary").at(-1)).toEqual({ clientCode: "0010001T", dateFrom: "20261215", dateTo: "20261216" }));
    expect(periods).toEqual([["1D", 15, 16]]);
    rerender(<GainLossTab account="0010001T" locked />);
    await waitFor(() => expect(screen.getByTestId("realised-total").textContent).toBe("**********"));
    expect(screen.queryByText("TLKM")).toBeNull();
  });

  it.each([
    ["2026-12-16", "16 Dec 2026"],
    ["20261201", "01 Dec 2026"],
    ["5-Jan-2026", "05 Jan 2026"],
    ["later", "later"],
  ])("writes the trade date %s as %s", (text, shown) => expect(tradeDateText(text)).toBe(shown));

  it("gives a yield of 0 without a buying value", () => expect(totalYield([{ ...booked("X", 0, 0, 100), gainLoss: 5 }])).toBe(0));
});

// @vitest-environment jsdom
// The investment journey of a year: the current year first (shown as "YTD"), the year's figures
// and the win rate of its realised sales.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { EMPTY_JOURNEY, InvestmentJourneyTab, winRateChart, type Journey } from "./investment_journey_tab";

vi.mock("../../components/chart/chart", () => ({ Chart: () => null }));

const core = fakeCoreEachTest();

const journey = (wins: number, losses: number): Journey => ({
  ...EMPTY_JOURNEY,
  totalRealized: 250_000,
  totalDividend: 50_000,
  tradeFrequency: 12,
  summaryGain: { amount: 400_000, total: wins, avg: 4.5 },
  summaryLoss: { amount: -150_000, total: losses, avg: -2 },
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-12-16T05:00:00Z"));
  core.handle("get_account_info", () => ({ data: [{ accno: "0010001T", accname: "Demo Trader" }] }));
  core.handle("get_investment_journey_year", () => ({ data: [2026, 2025] }));
  core.handle("get_investment_journey", (a) => ({ data: (a as { year: string }).year === "2026" ? journey(3, 1) : null }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("investment journey", () => {
  it("starts at this year as YTD, totals realised gains and dividends, and shows the win rate", async () => {
    const periods: string[] = [];
    render(<InvestmentJourneyTab account="0010001T" locked={false} onPeriodChanged={(p) => periods.push(p)} />);
    await waitFor(() => expect(screen.getByTestId("win-rate").textContent).toBe("+75,00%"));
    expect(core.calls.find((c) => c.cmd === "get_investment_journey")?.args).toEqual({ clientCode: "0010001T", year: "2026" });
    expect(screen.getByRole("region", { name: "Total Return" }).textContent).toContain("Rp 300.000");
    expect(screen.getByRole("region", { name: "Total Return" }).textContent).toContain("Rp +250.000");

    // A year without data: every figure 0.
    fireEvent.click(await screen.findByRole("button", { name: "2025" }));
    await waitFor(() => expect(screen.getByTestId("win-rate").textContent).toBe("0,00%"));
    expect(screen.getByRole("region", { name: "Trade Statistic" }).textContent).toContain("Trade Frequency 0");
    fireEvent.click(screen.getByRole("button", { name: "YTD" }));
    expect(periods).toEqual(["2025", "YTD"]);
  });

  it("masks every figure while locked", async () => {
    render(<InvestmentJourneyTab account="0010001T" locked />);
    await waitFor(() => expect(screen.getByTestId("win-rate").textContent).toBe("+75,00%"));
    expect(screen.getByRole("region", { name: "Total Return" }).textContent).not.toContain("300.000");
    expect(screen.getByRole("region", { name: "Summary Realized Gain & Loss" }).textContent).not.toMatch(/\d/);
  });

  it.each([
    [3, 1, 135, [3, 1]],
    [0, 0, 90, [1, 1]],
  ])("%i wins and %i losses start the ring at %i degrees", (wins, losses, angle, parts) => {
    const series = (winRateChart(journey(wins, losses)).series as Array<{ startAngle: number; data: Array<{ value: number; name: string }> }>)[0];
    expect(series.startAngle).toBe(angle);
    expect(series.data.map((d) => d.value)).toEqual(parts);
    expect(series.data.map((d) => d.name)).toEqual([`${wins} Wins`, `${losses} Losses`]);
  });
});

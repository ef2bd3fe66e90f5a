// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { clearInvokeCache } from "../../libraries/cached_invoke";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { BrokerSummaryView } from "./broker_summary_view";

const core = fakeCoreEachTest();

const side = (broker: string, lot: number, value: number, freq = 1, avg = 100) => ({ broker, lot, value, freq, avg });

beforeEach(() => {
  clearInvokeCache();
  core.handle("get_last_date_broker_summary", () => ({ status: 200, data: "05-01-2026" }));
  core.handle("get_broker_summary", () => ({
    status: 200,
    buyerLength: 2,
    sellerLength: 3,
    data: {
      totalValue: 1_250_000_000,
      foreignValue: -40_000_000,
      totalLot: 12_500,
      average: 1000.4,
      buyer: [side("YP", 700, 700_000_000, 40, 1000), side("CC", 550, 550_000_000, 30, 1001)],
      seller: [side("AK", 300, 310_000_000, 10, 1033), side("KZ", 500, 480_000_000, 20, 960), side("ZP", 450, 460_000_000, 15, 1022)],
    },
  }));
});
afterEach(() => cleanup());

const summaryCalls = () => core.calls.filter((c) => c.cmd === "get_broker_summary").map((c) => c.args);
const columnTexts = (col: number) => [...screen.getByTestId("broker-summary").querySelectorAll("tbody tr")].map((tr) => tr.querySelectorAll("td")[col]?.textContent ?? "").filter((_t, i, all) => i < all.length);

describe("the broker summary view", () => {
  it("asks for the last market day, pairs the sides and shows the totals", async () => {
    render(<BrokerSummaryView stockCode="BBCA" full={false} />);
    await waitFor(() => expect(summaryCalls()).toEqual([{ sumNet: "nett", stockCode: "BBCA", dateFrom: "20260105", dateTo: "20260105", category: "A", trxType: "A" }]));
    await waitFor(() => expect(screen.getByTestId("total-value").textContent).toBe("1,25B"));
    expect(screen.getByText(/Last Update : 05\/01\/2026/)).toBeTruthy();
    expect(screen.getByTestId("total-lot").textContent).toBe("12,50K");
    expect(screen.getByTestId("average").textContent).toBe("1.000");
    // Three rows: the third has no buyer.
    expect(columnTexts(1).slice(0, 3)).toEqual(["YP", "CC", ""]);
    expect(columnTexts(6).slice(0, 3)).toEqual(["AK", "KZ", "ZP"]);
  });

  it("sorting by a sell column orders the buyers by the same field", async () => {
    render(<BrokerSummaryView stockCode="BBCA" full />);
    await waitFor(() => expect(columnTexts(6).slice(0, 3)).toEqual(["AK", "KZ", "ZP"]));
    fireEvent.click(screen.getByText("Value Sell"));
    await waitFor(() => expect(columnTexts(6).slice(0, 3)).toEqual(["KZ", "ZP", "AK"]));
    expect(columnTexts(1).slice(0, 2)).toEqual(["YP", "CC"]);
    fireEvent.click(screen.getByText("Value Sell"));
    await waitFor(() => expect(columnTexts(1).slice(0, 2)).toEqual(["CC", "YP"]));
    expect(screen.getByTestId("total-value").textContent).toBe("1.250.000.000");
  });

  it("Nego asks without the net and leaving it asks with the net again", async () => {
    render(<BrokerSummaryView stockCode="BBCA" />);
    await waitFor(() => expect(summaryCalls()).toHaveLength(1));
    const trade = screen.getByRole("combobox", { name: "Trade" });
    fireEvent.click(trade);
    fireEvent.click(screen.getByRole("option", { name: "Nego" }));
    await waitFor(() => expect(summaryCalls().at(-1)).toMatchObject({ sumNet: "summary", trxType: "N" }));
    fireEvent.click(trade);
    fireEvent.click(screen.getByRole("option", { name: "Regular" }));
    await waitFor(() => expect(summaryCalls().at(-1)).toMatchObject({ sumNet: "nett", trxType: "R" }));
  });

  it("shows the empty answer when the call fails", async () => {
    core.handle("get_broker_summary", () => {
      throw { status: 500, message: "down" };
    });
    render(<BrokerSummaryView stockCode="BBCA" />);
    await waitFor(() => expect(summaryCalls()).toHaveLength(1));
    expect(screen.getByTestId("total-value").textContent).toBe("0");
  });
});

// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import FinancialHighlightsWidget from "./financial_highlights_widget";
import FinancialRatioWidget from "./financial_ratio_widget";
import { periodColumns, statementTable } from "./financial_rules";

const core = fakeCoreEachTest();
const args = (a: unknown) => a as Record<string, string>;
afterEach(() => cleanup());

const chart = (x: string[], label: string[], series: Record<string, number[]>) => ({ subject: "s", stock: "bbri", lastupdate: "2025-12-31", x, label, "y.type": [], ...series });

describe("financial highlights", () => {
  it("puts year columns newest first whatever the answer's order, other labels in reverse", () => {
    expect(periodColumns(["2022", "2024", "2023"])).toEqual(["2024", "2023", "2022"]);
    expect(periodColumns(["Q1", "Q2", "Q3"])).toEqual(["Q3", "Q2", "Q1"]);
    const t = statementTable(chart(["2023", "2024"], ["Total Asset", "Net Margin"], { totalasset: [1.5e12, 2e12] }), true);
    expect(t.rows.map((r) => r.label)).toEqual(["Net Margin", "Total Asset"]);
    expect(t.rows[1].values).toEqual({ "2023": "1,50T", "2024": "2,00T" });
    expect(t.rows[0].values).toEqual({ "2023": "0", "2024": "0" });
  });

  it("asks the three statements in lower case for the user, one after another, and shows each tab", async () => {
    const order: string[] = [];
    core.handle("post_balance_sheet", (a) => (order.push(`bal:${args(a).stock}:${args(a).ops}:${args(a).x}`), chart(["2024", "2025"], ["Debt Equity Ratio", "Total Asset"], { debtequityratio: [0.5, 0.6], totalasset: [1e12, 1.2e12] })));
    core.handle("post_income_statement", (a) => (order.push(`inc:${args(a).ops}`), chart(["2024", "2025"], ["Revenue", "Net Income"], { revenue: [5e11, 6e11], netincome: [1e11, 1.5e11] })));
    core.handle("post_cash_flow", (a) => (order.push(`cf:${args(a).ops}`), chart(["2024", "2025"], ["Operation"], { operation: [2e11, 3e11] })));
    render(<FinancialHighlightsWidget record={widgetRecord("stk-financial-highlights", { item_data: { stockcode: "BBRI" } })} />);
    const widget = await screen.findByTestId("financial-highlights");
    expect(await within(widget).findByText("1,20T")).toBeTruthy();
    expect(order).toEqual(["bal:bbri:ybalsheet:x", "inc:yincstmt", "cf:ycashflow"]);
    const headers = Array.from(widget.querySelectorAll("th, [role=columnheader]")).map((h) => h.textContent);
    expect(headers.indexOf("2025")).toBeLessThan(headers.indexOf("2024"));
    fireEvent.click(screen.getByRole("tab", { name: "Income Statement" }));
    const rows = within(widget).getAllByText(/^(Revenue|Net Income)$/).map((e) => e.textContent);
    expect(rows).toEqual(["Net Income", "Revenue"]);
  });

  it("shows nothing of any statement when one of them fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("post_balance_sheet", () => chart(["2025"], ["Total Asset"], { totalasset: [1e12] }));
    core.handle("post_income_statement", () => chart(["2025"], ["Revenue"], { revenue: [1e12] }));
    core.handle("post_cash_flow", () => {
      throw { message: "Struct Deserialization error", body: "error decoding response body" };
    });
    render(<FinancialHighlightsWidget record={widgetRecord("stk-financial-highlights", { item_data: { stockcode: "BBRI" } })} />);
    expect((await screen.findByRole("alert")).textContent).toBeTruthy();
    expect(screen.queryByText("1,00T")).toBeNull();
  });
});

describe("financial ratio", () => {
  it("reads the first row of each answer, the year from lastupdate, and 0 for a missing figure", async () => {
    core.handle("post_stock_statistic_by_ops", (a) =>
      args(a).ops === "valuation"
        ? { ops: "valuation", lastupdate: "2025-12-31", stock: "bbca", data: [{ subject: "valuation", "peratio(annualised)": 1234, "peratio(ttm)": 12.345 }] }
        : { ops: "profitability", lastupdate: "2025-12-31", stock: "bbca", data: [{ subject: "profitability", netprofit: 21.5 }] },
    );
    render(<FinancialRatioWidget record={widgetRecord("stk-financial-ratio")} />);
    const widget = await screen.findByTestId("financial-ratio");
    expect(await within(widget).findByText("1.234")).toBeTruthy();
    expect(within(widget).getByText("12,35%")).toBeTruthy();
    expect(within(widget).getByText("2025")).toBeTruthy();
    expect(core.calls.filter((c) => c.cmd === "post_stock_statistic_by_ops").map((c) => (c.args as { stock: string }).stock)).toEqual(["bbca", "bbca"]);
    fireEvent.click(screen.getByRole("tab", { name: "Key Ratio Analysis" }));
    expect(within(widget).getByText("21,50%")).toBeTruthy();
    expect(within(widget).getAllByText("0,00%").length).toBeGreaterThan(0);
  });
});

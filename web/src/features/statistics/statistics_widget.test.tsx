// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { sanitizeHtml } from "../../libraries/safe_html";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import CompanyDetailWidget from "./company_detail_widget";
import { KeyStatsTab } from "./key_stats_tab";
import { boardHoldingRows, boardRows, cleanName, groupedRows, indonesianDate, shareholderRows } from "./profile_rules";
import { ProfileTab } from "./profile_tab";
import { seasonTable } from "./seasonality_rules";

const core = fakeCoreEachTest();
afterEach(() => cleanup());

describe("company profile", () => {
  it("draws a background text through the shared sanitiser: plain markup stays; scripts, handlers, links and frames go", () => {
    const out = sanitizeHtml(
      `<p onclick="steal()"><b>Bank</b> <a href="javascript:x()">site</a><img src=x onerror="steal()"></p><script>steal()</script><iframe src="https://x"></iframe><style>p{}</style><ul><li>one</li></ul>`,
    );
    expect(out).toBe("<p><b>Bank</b> site</p><ul><li>one</li></ul>");
  });

  it("matches a board member with a shareholder of the same cleaned name, a decimal comma as a point", () => {
    expect(cleanName(": Budi Santoso ")).toBe("Budi Santoso");
    expect(cleanName("- PT Dwimuria")).toBe("PT Dwimuria");
    const holders = [
      { key: "PT Dwimuria", value: "54,94" },
      { key: "Budi Santoso", value: "0.5" },
    ];
    expect(shareholderRows(holders, 1000)).toEqual([
      { name: "PT Dwimuria", shares: 549.4, percent: 54.94 },
      { name: "Budi Santoso", shares: 5, percent: 0.5 },
    ]);
    const directors = [
      { key: "President Director", value: ": Budi Santoso" },
      { key: "Director", value: "Siti Wijaya" },
      { key: "Director", value: "- Agus Halim" },
    ];
    expect(boardHoldingRows(directors, [], holders, 1000).map((r) => [r.name, r.shares, r.percent])).toEqual([
      ["Budi Santoso", 5, 0.5],
      ["Siti Wijaya", 0, 0],
      ["Agus Halim", 0, 0],
    ]);
    expect(boardRows(directors, [{ key: "Commissioner", value: "Joko" }])).toEqual([
      { position: "President Director", names: ["Budi Santoso"] },
      { position: "Director", names: ["Siti Wijaya", "- Agus Halim"] },
      { position: "Commissioner", names: ["Joko"] },
    ]);
    expect(groupedRows(directors).map((r) => r.key)).toEqual(["President Director", "Director", ""]);
    expect(indonesianDate("2025-12-31")).toBe("31 Des 2025");
    expect(indonesianDate("akhir tahun")).toBe("akhir tahun");
  });

  it("the company detail asks the profile, then the shares outstanding, and draws the sanitised background", async () => {
    core.handle("company_detail", () => ({
      status: 0,
      message: "success",
      length: 1,
      data: {
        code: "BBRI",
        name: "Bank Rakyat Indonesia",
        description: "<p>Bank <img src=x onerror=alert(1)></p>",
        directors: [{ key: "President Director", value: "Sunarso" }],
        commissioners: [],
        shareHolders: [{ key: "Negara RI", value: "53,19" }, { key: "Sunarso", value: "0,01" }],
        revisedDate: "2025-12-31",
      },
    }));
    core.handle("news_engine", () => ({ stock: "BBRI", lastupdate: "", lastprice: 4000, outshared: 1e9, marketcap: 4e12 }));
    render(<CompanyDetailWidget record={widgetRecord("stk-company-detail", { item_data: { stockcode: "BBRI" } })} />);
    expect((await screen.findByTestId("company-name")).textContent).toBe("Bank Rakyat Indonesia");
    const holders = await screen.findByTestId("company-holders");
    expect(holders.textContent).toContain("531,90M");
    expect(holders.textContent).toContain("53.19%");
    expect(screen.getByTestId("company-board-holdings").textContent).toContain("100,00K");
    expect(document.querySelector("img")).toBeNull();
    expect(core.calls.map((c) => c.cmd).filter((c) => c === "company_detail" || c === "news_engine")).toEqual(["company_detail", "news_engine"]);
  });

  it("the profile tab treats a profile without a code as none", async () => {
    core.handle("company_detail", () => ({ status: 0, message: "", length: 0, data: { code: "", name: "", description: "", directors: [], commissioners: [], shareHolders: [], revisedDate: "" } }));
    render(<ProfileTab stockCode="NOPE" />);
    expect(await screen.findByText("No profile data available")).toBeTruthy();
  });
});

describe("seasonality", () => {
  it("averages the chosen years, lists them newest first and counts the years up", () => {
    const rows = [
      { col: "2023", datarate: [1, -2, 3] },
      { col: "2024", datarate: [3, 2] },
      { col: "avg", datarate: [9, 9] },
    ];
    const t = seasonTable(rows, "2023", "2024");
    expect(t.years.map((y) => y.year)).toEqual(["2024", "2023"]);
    expect(t.average.slice(0, 3)).toEqual([2, 0, 3]);
    expect(t.percent.slice(0, 4)).toEqual([100, 50, 50, 0]);
    expect(t.years[0].months[2]).toBeNull();
    const one = seasonTable(rows, "2024", "2024");
    expect(one.percent.slice(0, 2)).toEqual([100, 100]);
  });
});

describe("key stats", () => {
  const quarterly = (v: string) => ({ keystatistic: ["2024", "2025"], q1: [{ year: "2024", value: v }, { year: "2025", value: v }], q2: [], q3: [], q4: [], annualized: [], ttm: [] });
  it("shows the chosen figure's table and hides empty rows and a group without any value", async () => {
    core.handle("get_key_statistics", () => ({
      stock: "BBCA",
      netIncome: quarterly("10"),
      eps: quarterly("2"),
      revenue: quarterly("30"),
      dividendYear: { keystatistic: [], dividendTtm: [], payOutRatio: [], dividendYield: [] },
      marketCap: "1,000",
      shareOutstanding: "",
      freeFloat: "",
      valuation: { peRatio: "12.50" },
      perShare: {},
      solvency: { currentRatioQuarter: "" },
      profitability: {},
      dividend: {},
      dividendHistory: [],
      incomeStatement: {},
      balanceSheet: {},
      cashFlowStmt: {},
      growth: {},
    }));
    render(<KeyStatsTab stockCode="BBCA" />);
    const table = await screen.findByTestId("ks-period-table");
    expect(within(table).getAllByText("10")).toHaveLength(2);
    expect(within(table).queryByText("Q2")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Revenue" }));
    expect(within(table).getAllByText("30")).toHaveLength(2);
    expect(screen.getByTestId("ks-valuation").textContent).toContain("Current PE Ratio12.50");
    expect(screen.queryByTestId("ks-solvency")).toBeNull();
    expect(screen.queryByText("Share Outstanding")).toBeNull();
  });
});

// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { WidgetCanvas } from "../../components/widget/widget_canvas";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord, WIDGET_USER } from "../../test_support/widget_records";
import { clickedDay, movedMonth, type CalendarItemData } from "./calendar_widget";
import { useCorporateActionCacheStore } from "./corporate_action_cache_store";
import { CorpActionView, shownCorpActions } from "./corp_action_view";
import { actionRows, filterActionRows } from "./corporate_actions_widget";

const core = fakeCoreEachTest();

const CATEGORIES = { error: false, message: "success", data: [{ type: "DIVIDEND", label: "Dividend" }, { type: "RUPS", label: "RUPS" }, { type: "PUBLIC-EXPOSE", label: "Public Expose" }] };
const DECEMBER = [
  { type: "DIVIDEND", stockCode: "BBCA", cumDate: "2026-12-07", exDate: "2026-12-08", recordingDate: "2026-12-09", currency: "IDR", amount: "120" },
  { type: "RUPS", stockCode: "ASII", date: "2026-12-07", time: "10:00", venue: "Jakarta" },
  { type: "Unknown", raw: { type: "MERGER", stockCode: "XXXX", date: "2026-12-07" } },
];

beforeEach(() => {
  localStorage.clear();
  useCorporateActionCacheStore.setState({ entries: {}, categories: null });
  core.handle("pause_pin", () => null);
  core.handle("get_corporate_action_categories", () => CATEGORIES);
  core.handle("get_corporate_action_calendar", () => ({ error: false, message: "success", data: DECEMBER }));
  core.handle("get_corporate_action_range", () => ({ error: false, message: "success", data: DECEMBER }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER });
});
afterEach(() => cleanup());

const canvas = () =>
  render(
    <MemoryRouter initialEntries={["/stock"]}>
      <WidgetCanvas windowId="main" />
    </MemoryRouter>,
  );
const saved = (id: string) => useWidgetStore.getState().widgetData.find((r) => r.id === id)!.item_data as CalendarItemData;
const dots = (day: string) => document.querySelectorAll(`.kp-calendar-day[data-date="${day}"] .kp-dot`).length;
const listed = () => screen.queryAllByTestId("calendar-event").map((e) => e.textContent);

describe("the calendar's choices", () => {
  const data: CalendarItemData = { viewMonth: 11, viewYear: 2026, selectedDate: "2026-12-07", filter: "", viewMode: "list" };
  it("moves by months and years, letting a chosen day outside the new month go; a second click lets a day go", () => {
    expect(movedMonth(data, 1)).toMatchObject({ viewMonth: 0, viewYear: 2027, selectedDate: null });
    expect(movedMonth(data, -12)).toMatchObject({ viewMonth: 11, viewYear: 2025, selectedDate: null });
    expect(movedMonth({ ...data, selectedDate: "2027-01-05" }, 1)).toMatchObject({ selectedDate: "2027-01-05" });
    expect(clickedDay(data, "2026-12-07").selectedDate).toBeNull();
    expect(clickedDay(data, "2026-12-09").selectedDate).toBe("2026-12-09");
  });
});

describe("the calendar widget", () => {
  beforeEach(() => {
    const item_data: CalendarItemData = { viewMonth: 11, viewYear: 2026, selectedDate: null, filter: "", viewMode: "list" };
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-calendar", { label: "Calendar", width: 762, height: 408, item_data })] });
  });

  it("marks each event on its day, lists a clicked day's events by type and keeps the choice on the widget", async () => {
    canvas();
    await waitFor(() => expect(dots("2026-12-07")).toBe(2));
    expect([dots("2026-12-08"), dots("2026-12-09"), dots("2026-12-10")]).toEqual([1, 1, 0]);
    expect(screen.getByTestId("calendar-month").textContent).toBe("December 2026");
    expect(listed()).toEqual(["07 DecBBCARp 120Cum Date", "08 DecBBCARp 120Ex Date", "09 DecBBCARp 120Rec Date", "07 DecASII10:00"]);

    fireEvent.click(document.querySelector('.kp-calendar-day[data-date="2026-12-08"]')!);
    await waitFor(() => expect(listed()).toEqual(["08 DecBBCARp 120Ex Date"]));
    expect(saved("stk-calendar").selectedDate).toBe("2026-12-08");
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    await waitFor(() => expect(saved("stk-calendar")).toMatchObject({ viewMonth: 0, viewYear: 2027, selectedDate: null }));
    expect(core.calls.filter((c) => c.cmd === "get_corporate_action_calendar").map((c) => c.args)).toEqual([
      { categoryType: "", month: 12, year: 2026 },
      { categoryType: "", month: 1, year: 2027 },
    ]);
  });

  it("answers a month again from the cache while it is fresh, and from the cache when the core fails", async () => {
    const first = canvas();
    await waitFor(() => expect(dots("2026-12-07")).toBe(2));
    first.unmount();
    canvas();
    await waitFor(() => expect(dots("2026-12-07")).toBe(2));
    expect(core.calls.filter((c) => c.cmd === "get_corporate_action_calendar")).toHaveLength(1);
    cleanup();

    // Stale, and the core refuses: what the cache holds stays shown.
    const key = "all|2026-12";
    useCorporateActionCacheStore.setState((s) => ({ entries: { [key]: { ...s.entries[key], at: Date.now() - 61_000 } } }));
    core.handle("get_corporate_action_calendar", () => Promise.reject({ message: "offline" }));
    canvas();
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "get_corporate_action_calendar")).toHaveLength(2));
    await waitFor(() => expect(screen.getByTestId("calendar-events").dataset.loading).toBeUndefined());
    expect(dots("2026-12-07")).toBe(2);
  });

  it("shows the first category's table in grid view while All is chosen, over the last year", async () => {
    canvas();
    fireEvent.click(await screen.findByRole("tab", { name: "Grid view" }));
    const grid = await screen.findByTestId("calendar-grid");
    await waitFor(() => expect(grid.dataset.type).toBe("DIVIDEND"));
    await waitFor(() => expect(within(grid).getAllByRole("row").at(-1)?.textContent).toContain("Rp 120"));
    expect(screen.queryByRole("tab", { name: "All" })).toBeNull();
    const range = core.calls.find((c) => c.cmd === "get_corporate_action_range")!.args as { startDate: string; endDate: string };
    const [from, to] = [new Date(range.startDate), new Date(range.endDate)];
    expect(Math.round((to.getTime() - from.getTime()) / 86_400_000 / 30)).toBe(13);
  });
});

describe("the corporate actions list", () => {
  const rows = actionRows(
    { status: 200, data: [{ stockCode: "BBCA", action: "DIVIDEND" }, { stockCode: "tlkm", action: "PUBLIC-EXPOSE" }, { stockCode: "BBCA", action: "rups" }] },
    new Map([["BBCA", "Bank Central Asia Tbk."], ["TLKM", "Telkom Indonesia Tbk."]]),
  );

  it.each([
    ["", "", ["1 BBCA DIVIDEND", "2 tlkm PUBLIC-EXPOSE", "3 BBCA rups"]],
    ["bbca", "all", ["1 BBCA DIVIDEND", "2 BBCA rups"]],
    ["", "RUPS", ["1 BBCA rups"]],
    ["TLKM", "public-expose", ["1 tlkm PUBLIC-EXPOSE"]],
    ["TLKM", "DIVIDEND", []],
  ])("stock %j and category %j keep their rows, numbered anew", (stock, category, expected) => {
    expect(filterActionRows(rows, stock, category).map((r) => `${r.no} ${r.stockCode} ${r.action}`)).toEqual(expected);
  });

  it("names the companies from the local stock list, and has no rows for status 1", () => {
    expect(rows.map((r) => r.companyName)).toEqual(["Bank Central Asia Tbk.", "Telkom Indonesia Tbk.", "Bank Central Asia Tbk."]);
    expect(actionRows({ status: "1", data: [{ stockCode: "BBCA", action: "DIVIDEND" }] }, new Map())).toEqual([]);
  });

  it("is drawn from a stored layout, filters by category, and a stock's news opens with its markup sanitised", async () => {
    useStockInit.getState().setStockInit([{ stockcode: "TLKM", stockname: "Telkom Indonesia Tbk." } as never]);
    core.handle("get_all_corporate_action", () => ({ status: 200, message: "success", length: 2, data: [{ stockCode: "BBCA", action: "DIVIDEND" }, { stockCode: "TLKM", action: "PUBLIC-EXPOSE" }] }));
    core.handle("news_engine", () => ({ stock: "TLKM", lastupdate: "2026-12-17 10:00:00", lastprice: 3170, outshared: 99062216600, marketcap: 314027226622000 }));
    core.handle("get_corporate_news_public_expose", () => ({ status: 200, message: "success", length: 1, data: [{ date: "2026-12-10", time: "14:00", place: `<i>Hall A</i><img src="https://x.invalid/p.png" onerror="alert(1)">` }] }));
    core.handle("get_corporate_news", () => ({
      stock: "TLKM",
      lastupdate: "2026-12-17 10:00:00",
      data: [{ created_date: "2026-12-03 08:00:00", title: `TLKM: public expose at <b>Hall A</b><script>alert(1)</script><a href="javascript:alert(2)">more</a>`, filename: "TLKM.pdf", file_location: "corporate-news/TLKM.pdf", news_info_id: "77" }],
    }));
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-corp-news", { label: "Corporate Actions", width: 790, height: 430 })] });
    canvas();
    const table = await screen.findByTestId("corporate-actions-table");
    await waitFor(() => expect(table.dataset.rows).toBe("2"));
    expect([...table.querySelectorAll("tbody tr")].map((r) => r.textContent)).toEqual(["1BBCADividend", "2TLKMTelkom Indonesia Tbk.Public Expose"]);

    fireEvent.click(screen.getByRole("combobox", { name: "Category" }));
    fireEvent.click(within(await screen.findByRole("listbox", { name: "Category" })).getByRole("option", { name: "Public Expose" }));
    await waitFor(() => expect(table.dataset.rows).toBe("1"));

    fireEvent.click(within(table).getByText("TLKM"));
    const news = await screen.findByTestId("corporate-news");
    await waitFor(() => expect(within(news).getByTestId("corporate-news-figures").textContent).toContain("99.062.216.600"));
    const place = await within(await within(news).findByTestId("corporate-kind-news")).findByText("Hall A");
    expect(place.closest("dd")!.innerHTML).toBe("<span><i>Hall A</i></span>");
    fireEvent.click(await within(news).findByRole("button", { name: /public expose/ }));
    const body = await within(news).findByTestId("corporate-news-body");
    expect(body.innerHTML).toBe("TLKM: public expose at <b>Hall A</b>more");
  });
});

describe("a stock's corporate actions", () => {
  const items = [
    { type: "Dividend", dividend: "120", cumDate: "2026-12-07", exDate: "", recordingDate: "2026-12-09", paymentDate: "2026-12-23", sortNumber: 1 },
    { type: "Dividend", dividend: "80", cumDate: "2026-06-07", exDate: "", recordingDate: "", paymentDate: "", sortNumber: 2 },
    { type: "RUPS", date: "2026-12-10", time: "10:00", venue: "Jakarta", sortNumber: 3 },
    { type: "Dividend", dividend: "60", cumDate: "2025-12-07", exDate: "", recordingDate: "", paymentDate: "", sortNumber: 4 },
  ];

  it("shows the first of each type under Semua, every one of a type when chosen", () => {
    expect(shownCorpActions(items, "").map((i) => i.sortNumber)).toEqual([1, 3]);
    expect(shownCorpActions(items, "Dividend").map((i) => i.sortNumber)).toEqual([1, 2, 4]);
    expect(shownCorpActions(items, "Warrant")).toEqual([]);
  });

  it("draws a card per action with its rows, '-' for an empty value, and No Data when the filter leaves none", async () => {
    core.handle("get_corp_actions", (args) => ({ stock: (args as { stock: string }).stock, list: items }));
    render(<CorpActionView stockCode="BBCA" />);
    await waitFor(() => expect(screen.getAllByTestId("corp-action-card")).toHaveLength(2));
    expect(screen.getAllByTestId("corp-action-card")[0].textContent).toBe("DividendCum Date2026-12-07Ex Date-Recording Date2026-12-09Dividend120Payment Date2026-12-23");
    fireEvent.click(screen.getByRole("combobox", { name: "Corporate action" }));
    fireEvent.click(within(await screen.findByRole("listbox", { name: "Corporate action" })).getByRole("option", { name: "Warrant" }));
    await screen.findByText("No Data");
    expect(core.calls.filter((c) => c.cmd === "get_corp_actions").map((c) => c.args)).toEqual([{ stock: "BBCA" }]);
  });
});

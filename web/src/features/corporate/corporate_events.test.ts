import { describe, expect, it } from "vitest";

import {
  calendarEvents,
  dayMarkers,
  eventDetail,
  gridColumns,
  gridRecords,
  groupEvents,
  money,
  otherRows,
  ratioFactor,
  shownEvents,
  shownRatio,
  type ActionRecord,
} from "./corporate_events";

const dividend = (stockCode: string, cumDate: string, more: Partial<ActionRecord> = {}): ActionRecord => ({
  type: "DIVIDEND",
  stockCode,
  cumDate,
  exDate: "2026-12-08",
  recordingDate: "2026-12-09",
  paymentDate: "2026-12-23",
  currency: "IDR",
  amount: "120",
  ...more,
});

describe("the calendar's events", () => {
  it("gives one event per dated stage, leaving out missing and impossible dates and types it does not show", () => {
    const events = calendarEvents([
      dividend("BBCA", "2026-12-07", { paymentDate: undefined }),
      { type: "STOCK-SPLIT", stockCode: "TLKM", ratio: "1:5", cumDate: "2026-02-30", exDate: "2026-12-10", recordingDate: "" },
      { type: "RUPS", stockCode: "ASII", date: "2026-12-10T00:00:00", time: "10:00", venue: "Jakarta" },
      { type: "WARRANT", stockCode: "BBRI", tradingStart: "2026-12-01", tradingEnd: "2027-01-02", exerciseStart: "x", exerciseEnd: null },
      { type: "Unknown", raw: { type: "MERGER" } },
      { type: "TENDER-OFFER", stockCode: "UNVR" },
    ]);
    expect(events.map((e) => [e.stock, e.type, e.stage ?? "", e.date])).toEqual([
      ["BBCA", "dividend", "cum", "2026-12-07"],
      ["BBCA", "dividend", "ex", "2026-12-08"],
      ["BBCA", "dividend", "rec", "2026-12-09"],
      ["TLKM", "stock_split", "ex", "2026-12-10"],
      ["ASII", "rups", "", "2026-12-10"],
      ["BBRI", "warrant", "trading_start", "2026-12-01"],
      ["BBRI", "warrant", "trading_end", "2027-01-02"],
    ]);
    // One marker per event, in its type's colour, also for two events of one type on one day.
    const two = calendarEvents([dividend("BBCA", "2026-12-07"), dividend("BBNI", "2026-12-07")]);
    expect(dayMarkers(two)["2026-12-07"]).toEqual([
      { key: two[0].id, color: "#0A8DFF" },
      { key: two[4].id, color: "#0A8DFF" },
    ]);
  });

  it("lists a day by type in display order, stages in their order and meetings latest first; a month by date", () => {
    const events = calendarEvents([
      { type: "RUPS", stockCode: "ASII", date: "2026-12-09", time: "09:00", venue: "A" },
      { type: "RUPS", stockCode: "UNTR", date: "2026-12-09", time: "14:00", venue: "B" },
      { type: "RIGHT-ISSUE", stockCode: "BMRI", ratio: "10:3", price: "800", tradingStart: "2026-12-09", recordingDate: "2026-12-09", cumDate: "2026-12-03" },
      dividend("BBCA", "2026-12-07"),
    ]);
    const day = groupEvents(shownEvents(events, "2026-12", "2026-12-09"), false);
    expect(day.map((g) => [g.label, g.events.map((e) => `${e.stock} ${e.stage ?? e.time} ${eventDetail(e)}`)])).toEqual([
      ["Dividend", ["BBCA rec Rp 120"]],
      ["Right Issue", ["BMRI rec Rp 800", "BMRI trading_start Rp 800"]],
      ["RUPS", ["UNTR 14:00 14:00", "ASII 09:00 09:00"]],
    ]);
    const month = groupEvents(shownEvents(events, "2026-12", null), true);
    expect(month[0].events.map((e) => e.date)).toEqual(["2026-12-07", "2026-12-08", "2026-12-09", "2026-12-23"]);
    expect(month[1].events.map((e) => e.stage)).toEqual(["cum", "rec", "trading_start"]);
    expect(shownEvents(events, "2026-11", null)).toEqual([]);
  });
});

describe("the grid tables", () => {
  it.each([
    ["RIGHT-ISSUE", "10:3", false, "1,3", "10 : 3"],
    ["STOCK-SPLIT", "1:5", true, "5", "1 : 5"],
    ["REVERSE-SPLIT", "3:1", true, "0,3333", "3 : 1"],
    ["BONUS", "4:1", false, "1,25", "4 : 1"],
    ["STOCK-SPLIT", "0:5", true, "-", "0:5"],
    ["BONUS", "ten to one", false, "-", "ten to one"],
  ])("%s of ratio %s (a split: %s) has factor %s", (_type, ratio, split, factor, shown) => {
    expect(ratioFactor(ratio, split)).toBe(factor);
    expect(shownRatio(ratio)).toBe(shown);
  });

  it("shows a category's records newest first with its columns, money in rupiah or the currency's code", () => {
    const records: ActionRecord[] = [
      dividend("BBCA", "2026-03-02", { amount: "1250" }),
      dividend("TLKM", "2026-11-20", { currency: "USD", amount: "2.5", paymentDate: "" }),
      { type: "WARRANT", stockCode: "BBRI", tradingStart: "2026-12-01" },
    ];
    const columns = gridColumns("DIVIDEND")!;
    expect(columns.map((c) => c.header)).toEqual(["Symbol", "Dividend", "Cum Date", "Ex Date", "Rec. Date", "Pay Date"]);
    expect(gridRecords(records, "DIVIDEND").map((r) => columns.map((c) => c.cell(r)))).toEqual([
      ["TLKM", "USD 2,5", "20 Nov 26", "8 Dec 26", "9 Dec 26", "-"],
      ["BBCA", "Rp 1.250", "2 Mar 26", "8 Dec 26", "9 Dec 26", "23 Dec 26"],
    ]);
    expect(gridRecords(records, "TENDER-OFFER")).toEqual([]);
    expect(gridColumns("TENDER-OFFER")!.map((c) => c.header)).toEqual(["Symbol", "Price", "Shares", "%", "Offer Start", "Offer End", "Pay Date"]);
    expect(money(undefined)).toBe("-");
  });

  it("gives a category it has no table for one row per record the core kept as unknown", () => {
    const records: ActionRecord[] = [
      { type: "Unknown", raw: { type: "MERGER", stockCode: "AAAA", date: "2026-12-01", time: "10:00", venue: "Jakarta" } },
      { type: "Unknown", raw: { type: "merger", stockCode: "BBBB", date: "2026-12-05" } },
      { type: "Unknown", raw: { type: "SPIN-OFF", stockCode: "CCCC", date: "2026-12-05" } },
    ];
    expect(gridColumns("MERGER")).toBeNull();
    expect(otherRows(records, "MERGER", "Merger")).toEqual([
      { symbol: "BBBB", action: "Merger", event: "Merger", date: "5 Dec 26", detail: "-" },
      { symbol: "AAAA", action: "Merger", event: "Merger", date: "1 Dec 26", detail: "10:00 — Jakarta" },
    ]);
  });
});

import { describe, expect, it } from "vitest";

import {
  allowedSpan,
  calendarDays,
  canShowMonth,
  dateKey,
  formatDate,
  isDayDisabled,
  isMonthDisabled,
  markerDots,
  monthRangeEnd,
  monthRangeStart,
  nextRange,
  periodLongName,
  pickerText,
  quickRange,
  widenToMonths,
} from "./date_rules";

const d = (y: number, m: number, day: number) => new Date(y, m - 1, day);

describe("quick ranges", () => {
  it.each([
    ["YTD", d(2026, 1, 1)],
    ["Today", d(2026, 3, 15)],
    ["1W", d(2026, 3, 8)],
    ["1M", d(2026, 2, 15)],
    ["3M", d(2025, 12, 15)],
    ["6M", d(2025, 9, 15)],
    ["1Y", d(2025, 3, 15)],
  ] as const)("%s on 15 March starts %s", (name, from) => {
    expect(quickRange(name, new Date(2026, 2, 15, 13, 30))).toEqual({ from, to: d(2026, 3, 15) });
  });
  it("1M from 31 March ends on the last day of February", () => {
    expect(quickRange("1M", d(2026, 3, 31)).from).toEqual(d(2026, 2, 28));
  });
});

describe("bounds", () => {
  it("span five years back to five years ahead, both from 1 January", () => {
    expect(allowedSpan(d(2026, 12, 15))).toEqual({ start: d(2021, 1, 1), end: d(2031, 1, 1) });
    expect([canShowMonth(d(2021, 1, 20), d(2026, 6, 1)), canShowMonth(d(2020, 12, 31), d(2026, 6, 1)), canShowMonth(d(2031, 2, 1), d(2026, 6, 1))]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it("disable days before, after, on holidays and weekdays", () => {
    const rules = { before: d(2026, 1, 10), after: d(2026, 1, 31), dates: [d(2026, 1, 27)], dayOfWeek: [0] };
    expect([d(2026, 1, 9), d(2026, 1, 10), d(2026, 1, 27), d(2026, 1, 25), d(2026, 2, 1)].map((x) => isDayDisabled(x, rules))).toEqual([
      true,
      false,
      true,
      true,
      true,
    ]);
  });

  it("start a monthly range at `before` when it is later and end it at the month's last moment or `after`", () => {
    const rules = { before: d(2026, 1, 10), after: new Date(2026, 5, 20, 12) };
    expect(monthRangeStart(d(2026, 1, 1), rules)).toEqual(d(2026, 1, 10));
    expect(monthRangeStart(d(2026, 3, 5), rules)).toEqual(d(2026, 3, 1));
    expect(monthRangeEnd(d(2026, 3, 5), rules)).toEqual(new Date(2026, 2, 31, 23, 59, 59, 999));
    expect(monthRangeEnd(d(2026, 6, 5), rules)).toEqual(new Date(2026, 5, 20, 12));
    expect(widenToMonths({ from: d(2026, 2, 14), to: d(2026, 4, 2) })).toEqual({ from: d(2026, 2, 1), to: new Date(2026, 3, 30, 23, 59, 59, 999) });
    expect([isMonthDisabled(d(2025, 12, 1), rules), isMonthDisabled(d(2026, 1, 1), rules), isMonthDisabled(d(2026, 7, 1), rules)]).toEqual([true, false, true]);
  });

  it("start a new range on a click while a range is full, and order the two ends", () => {
    const a = nextRange(undefined, d(2026, 3, 10));
    expect(a).toEqual({ range: { from: d(2026, 3, 10) }, complete: false });
    const b = nextRange(a.range, d(2026, 3, 2));
    expect(b).toEqual({ range: { from: d(2026, 3, 2), to: d(2026, 3, 10) }, complete: true });
    expect(nextRange(b.range, d(2026, 4, 1))).toEqual({ range: { from: d(2026, 4, 1) }, complete: false });
  });
});

describe("texts", () => {
  it("format days with Indonesian month names and the field's range text", () => {
    expect([formatDate(d(2026, 8, 5)), formatDate(d(2026, 8, 5), "dd MMMM yyyy"), formatDate(d(2026, 5, 1), "dd MMM yyyy"), dateKey(d(2026, 8, 5))]).toEqual([
      "05/08/2026",
      "05 Agustus 2026",
      "01 Mei 2026",
      "2026-08-05",
    ]);
    expect([pickerText({ from: d(2026, 1, 1), to: d(2026, 1, 31) }), pickerText({ from: d(2026, 1, 1) }), pickerText(undefined)]).toEqual([
      "01/01/2026 - 31/01/2026",
      "01/01/2026",
      "",
    ]);
    expect([periodLongName("3Y"), periodLongName("YTD")]).toEqual(["Past 3 Years", "YTD"]);
  });
});

describe("month grid", () => {
  it("has 42 days from the week start on or before the first", () => {
    const sunday = calendarDays(d(2026, 12, 1), 0); // 1 Dec 2026 is a Tuesday
    expect([sunday.length, dateKey(sunday[0]), dateKey(sunday[41])]).toEqual([42, "2026-11-29", "2027-01-09"]);
    expect(dateKey(calendarDays(d(2026, 12, 1), 1)[0])).toBe("2026-11-30");
    expect(dateKey(calendarDays(d(2026, 11, 1), 0)[0])).toBe("2026-11-01"); // a Sunday
  });

  it("shows five dots and +3 for eight distinct markers; repeated keys count once", () => {
    const eight = Array.from({ length: 8 }, (_, i) => ({ key: `k${i}`, color: "#fff" }));
    expect(markerDots(eight)).toMatchObject({ more: 3 });
    expect(markerDots(eight).dots).toHaveLength(5);
    expect(markerDots([{ key: "a", color: "red" }, { key: "a", color: "blue" }])).toEqual({ dots: [{ key: "a", color: "red" }], more: 0 });
    expect(markerDots(eight.slice(0, 6)).dots).toHaveLength(6);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import hangSeng from "../assets/flags/hk.svg";
import { CURRENCY_CODES, getCurrencyName } from "./currency_names";
import * as h from "./helpers";

describe("price colour by reference", () => {
  const [yellow, green, red, white, grey] = h.COLOR_PALETTE;
  it.each([
    ["suspended wins over everything", 110, 100, {}, true, grey],
    ["missing value", undefined, 100, {}, false, white],
    ["missing reference", 100, null, {}, false, white],
    ["equal", 100, 100, {}, false, yellow],
    ["equal against zero", 0, 0, { compareWithZero: true }, false, white],
    ["above", 101, 100, {}, false, green],
    ["below", 99, 100, {}, false, red],
    ["above with compareWithZero", 1, 0, { compareWithZero: true }, false, green],
  ])("%s", (_n, value, reference, option, suspended, want) => {
    expect(h.getColorByDependency(value, reference, option, suspended)).toBe(want);
  });
  it("uses yellow #FFD420 for an unchanged price", () => expect(yellow).toBe("#FFD420"));
});

describe("names of codes", () => {
  it.each([
    [getCurrencyName("usd"), "US Dollar"],
    [getCurrencyName("BAM"), "Bosnia Mark"],
    [getCurrencyName("TL"), "Timor-Leste Dollar"],
    [getCurrencyName(""), ""],
    [getCurrencyName("XYZ"), ""],
  ])("%s", (got, want) => expect(got).toBe(want));

  it("knows 156 currencies and every notation letter", () => {
    expect(CURRENCY_CODES).toHaveLength(156);
    expect(CURRENCY_CODES.every((c) => getCurrencyName(c) !== "")).toBe(true);
    for (const key of "BMEADLSCQYFGVNKIX") expect(h.getNotationDetail(key).key).toBe(key);
    expect(h.getNotationDetail("G").description.endsWith("kategori pelanggaran sedang")).toBe(true);
    expect(h.getNotationDetail("Z")).toEqual({ key: "*", description: "Notasi tidak diketahui" });
  });
});

describe("index icons", () => {
  it("finds an image by the code, its upper case or without the leading minus", () => {
    expect(h.getIndexIcon("-hsi")).toBe(h.getIndexIcon("HSI"));
    expect(h.getIndexIcon("GSPC")).toBe(h.getIndexIcon("-SPX"));
    expect(h.getIndexIcon("-DAX")).toBe(h.getIndexIcon("GDAXI"));
    expect(h.getIndexIcon("-hsi")).toBe(hangSeng);
  });

  it("draws a grey disc with the first five letters for an unknown index", () => {
    const svg = decodeURIComponent(h.getIndexIcon("-XYZ1234").split(",")[1]);
    expect(svg).toContain('fill="#A4A4A4"');
    expect(svg).toContain(">XYZ12</text>");
    expect(decodeURIComponent(h.getIndexIcon("").split(",")[1])).toContain(">?</text>");
    expect(decodeURIComponent(h.getIndexIcon("<a&").split(",")[1])).toContain(">&lt;a&amp;</text>");
  });
});

describe("other helpers", () => {
  afterEach(() => vi.useRealTimers());

  it("gives twelve Indonesian months and client order references", () => {
    expect(h.formattedMonths().map((m) => m.label)).toEqual([
      "Januari", "Februari", "Maret", "April", "Mei", "Juni",
      "Juli", "Agustus", "September", "Oktober", "November", "Desember",
    ]);
    expect(h.formattedMonths()[11].value).toBe(11);
    const refs = new Set(Array.from({ length: 50 }, () => h.generateClOrderRef()));
    expect(refs.size).toBe(50);
    for (const r of refs) expect(r).toMatch(/^DSK\+[0-9A-Za-z]{10}$/);
  });

  it("reads values, sizes and sorts", () => {
    expect(h.getNestedValue({ a: { b: { c: 3 } } }, "a.b.c")).toBe(3);
    expect(h.getNestedValue({ a: null }, "a.b")).toBeUndefined();
    expect(h.cleanupNumberString("12abc")).toBe(12);
    expect(h.cleanupNumberString("abc")).toBe(0);
    expect(h.cleanupNumberString(5.5)).toBe(5.5);
    expect(h.getTextSize({ a: "123456", b: "1" }, ["b"])).toBe("text-sm");
    expect(h.getTextSize({ a: "123456", b: "1" }, ["a", "b"])).toBe("text-[11px]");
    expect(h.sortByKey([{ v: 2 }, { v: 3 }, { v: 1 }], "v", true).map((x) => x.v)).toEqual([3, 2, 1]);
    const cols = [10, 20, 30].map((n) => ({ getSize: () => n }));
    expect([0, 1, 2].map((i) => h.getLeftStickyPos(i, cols))).toEqual([0, 10, 30]);
  });

  it("runs aligned to whole multiples of the interval and stops both timers", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(Date.UTC(2025, 0, 1, 9, 3, 30)));
    const calls: number[] = [];
    const stop = h.scheduleAlignedInterval(() => calls.push(new Date().getUTCMinutes()), 5);
    vi.advanceTimersByTime(90_000 - 1);
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(1 + 10 * 60_000);
    expect(calls).toEqual([5, 10, 15]);
    stop();
    vi.advanceTimersByTime(60 * 60_000);
    expect(calls).toHaveLength(3);
  });

  it("scales the widget area and pulls its margins in below 100 %", () => {
    document.body.innerHTML = '<div id="widget-container"></div>';
    const el = document.getElementById("widget-container")!;
    h.setContainerSize(80);
    expect([el.style.transform, el.style.marginBottom, el.style.marginRight]).toEqual(["scale(0.8)", "-20%", "-20%"]);
    h.setContainerSize(120);
    expect([el.style.transform, el.style.marginBottom]).toEqual(["scale(1.2)", "0px"]);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { top50Filter } from "./domestic_tab";
import { measureFor } from "./heatmap_widget";
import { foreignRows, netForeignLabel, shareText, topBrokerRows } from "./half_day_recap";
import { indexChartOption, lineColour, LINE_GREEN, LINE_RED, LINE_YELLOW, periodChange, valueAxis } from "./index_chart";
import type { ChartPoint } from "./index_domestic_store";
import { changeWithPercent, dateTimeText, shortChange, twoDecimals } from "./index_format";
import { pairNames, worldQuote } from "./world_tabs";

const point = (open: number, close: number) => ({ open, close }) as ChartPoint;

describe("the index widget's figures", () => {
  it.each([
    ["1D takes the day's change", "1D", [point(100, 120)], { change: 5, percent: 0.5 }],
    ["an empty chart takes the day's change", "1M", [], { change: 5, percent: 0.5 }],
    ["a period: last close − first open", "1M", [point(200, 210), point(0, 230)], { change: 30, percent: 15 }],
    ["a first open of 0 gives 0 %", "1Y", [point(0, 10), point(0, 20)], { change: 20, percent: 0 }],
  ])("%s", (_name, period, chart, want) => {
    expect(periodChange(period, { chg: 5, chgpct: 0.5 }, chart)).toEqual(want);
  });

  it.each([
    [[100, 200], { min: 85, max: 215 }],
    [[7000.4, 7100.9], { min: 6985, max: 7115 }],
    [[1000, 1000], { min: 998, max: 1001 }], // flat: 15 % of 1 % of the minimum
  ])("the value axis of %j is %j", (values, want) => {
    expect(valueAxis(values)).toEqual(want);
  });

  it.each([
    ["no live candle: the axes fit the points", undefined, { time: [undefined, undefined], value: valueAxis([7000, 7050]) }],
    ["a live candle: the time axis runs on to the candle's end", { untilMs: 240_000, values: [] }, { time: [60_000, 240_000], value: valueAxis([7000, 7050]) }],
    ["a candle beyond the points: the value axis holds it", { untilMs: 240_000, values: [7200] }, { time: [60_000, 240_000], value: valueAxis([7000, 7050, 7200]) }],
  ])("the chart's option with %s, its line only the points", (_name, live, want) => {
    const points = [
      { time: 60, close: 7000 },
      { time: 120, close: 7050 },
    ] as ChartPoint[];
    const option = indexChartOption(points, LINE_GREEN, live) as { xAxis: { min?: number; max?: number }; yAxis: { min: number; max: number }; series: Array<{ data: unknown }> };
    expect([option.xAxis.min, option.xAxis.max]).toEqual(want.time);
    expect({ min: option.yAxis.min, max: option.yAxis.max }).toEqual(want.value);
    expect(option.series[0].data).toEqual([
      [60_000, 7000],
      [120_000, 7050],
    ]);
  });

  it("colours the line by its change and writes the figures as the widget shows them", () => {
    expect([lineColour(-0.01), lineColour(0), lineColour(3)]).toEqual([LINE_RED, LINE_YELLOW, LINE_GREEN]);
    expect(twoDecimals(7123.456)).toBe("7.123,46");
    expect(changeWithPercent(0, 0)).toBe("+0,00 (+0,00%)");
    expect(changeWithPercent(-12.5, -0.176)).toBe("-12,50 (-0,18%)");
    expect(shortChange(1500, 1.25)).toBe("+1,50K (+1,25%)");
    expect(dateTimeText(new Date(2026, 4, 7, 9, 5))).toBe("07 Mei 2026 09:05");
    expect(dateTimeText(new Date(2026, 11, 31, 16, 0), true)).toBe("31 Des 26 16:00");
  });

  it.each([
    ["IHSG", { value: "default", label: "No Filter" }],
    ["ihsg", { value: "default", label: "No Filter" }],
    ["LQ45", { value: "lq45.member", label: "LQ45" }],
    ["kompas100", { value: "kompas100.member", label: "KOMPAS100" }],
  ])("a click on %s filters the top 50 by %j", (code, want) => {
    expect(top50Filter(code)).toEqual(want);
  });

  it.each([
    ["USD-IDR", "US Dollar / Rupiah"],
    ["XXX-IDR", " / Rupiah"],
    ["usd-QQQ", "US Dollar / "],
  ])("the pair %s names %j", (code, names) => {
    expect(pairNames(code)).toBe(names);
  });

  it("reads a world row with its missing fields empty or 0", () => {
    expect(worldQuote({ code: "GOLD", price: "2300.5", change: null })).toEqual({ code: "GOLD", aliasCode: "", aliasName: "", name: "", price: 2300.5, change: 0, changePct: 0, img: "" });
    expect(worldQuote("junk").price).toBe(0);
  });
});

describe("the half-day recap's rows", () => {
  it("numbers the foreign rows, taking buy − sell when the net is missing", () => {
    expect(foreignRows([{ code: "BBCA", fbuy: 500, fsell: 200 }, { code: "TLKM", fbuy: "10", fsell: 40, fnet: -30 }, null])).toEqual([
      { no: 1, code: "BBCA", foreignBuy: 500, foreignSell: 200, netForeign: 300 },
      { no: 2, code: "TLKM", foreignBuy: 10, foreignSell: 40, netForeign: -30 },
      { no: 3, code: "", foreignBuy: 0, foreignSell: 0, netForeign: 0 },
    ]);
    expect(topBrokerRows([{ code: "YP", name: "Mirae", bstatus: "local", value: 1e9, volume: 2, freq: 3 }])).toEqual([
      { no: 1, code: "YP", name: "Mirae", status: "local", value: 1e9, volume: 2, frequency: 3 },
    ]);
  });

  it.each([
    [1, "Net Foreign Buy (All Market)"],
    [0, "Net Foreign Sell (All Market)"],
    [-1, "Net Foreign Sell (All Market)"],
  ])("a net foreign change of %s reads %j", (FChange, label) => {
    expect(netForeignLabel({ FChange })).toBe(label);
  });

  it.each([
    [25, 100, "25,00%"],
    [1, 3, "33,33%"],
    [5, 0, "0,00%"],
  ])("%s of %s is %s", (part, total, text) => {
    expect(shareText(part, total)).toBe(text);
  });
});

describe("the heat map's measure", () => {
  it.each([
    ["ihsg", "marketCap", "val"],
    ["ihsg", "vol", "vol"],
    ["lq45.member", "marketCap", "marketCap"],
    ["FINANCE", "val", "val"],
  ] as const)("with the filter %s, %s stays %s", (filter, measure, want) => {
    expect(measureFor(filter, measure)).toBe(want);
  });
});

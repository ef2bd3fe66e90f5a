// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => [] as unknown[][]);
vi.mock("echarts", () => ({
  init: (_el: unknown, theme: unknown, opts: unknown) => {
    calls.push(["init", theme, opts]);
    return {
      setOption: (o: unknown, s: unknown) => calls.push(["setOption", o, s]),
      clear: () => calls.push(["clear"]),
      resize: (o: unknown) => calls.push(["resize", o]),
      showLoading: () => calls.push(["showLoading"]),
      hideLoading: () => calls.push(["hideLoading"]),
      dispose: () => calls.push(["dispose"]),
    };
  },
}));

import { Chart } from "./chart";
import { foreignDomesticOption, formatChartDate, timeSeriesOption } from "./chart_options";

afterEach(() => {
  cleanup();
  calls.length = 0;
});

describe("general chart", () => {
  it("creates, applies without merging, clears on a new animation key, shows loading and releases", () => {
    const option = { series: [] };
    const { rerender, unmount } = render(<Chart option={option} theme="dark" animationKey={1} />);
    expect(calls[0]).toEqual(["init", "dark", { width: 300, useDirtyRect: true }]);
    expect(calls[1]).toEqual(["setOption", option, { notMerge: true }]);
    calls.length = 0;
    const next = { series: [{ type: "line" as const }] };
    rerender(<Chart option={next} theme="dark" animationKey={1} loading />);
    expect(calls).toEqual([["setOption", next, { notMerge: true }], ["showLoading"]]);
    calls.length = 0;
    rerender(<Chart option={next} theme="dark" animationKey={2} loading />);
    expect(calls).toEqual([["clear"], ["setOption", next, { notMerge: true }]]);
    calls.length = 0;
    unmount();
    expect(calls).toEqual([["dispose"]]);
    render(<Chart option={{ useDirtyRect: false }} />);
    expect(calls.at(-3)).toEqual(["init", undefined, { width: 300, useDirtyRect: false }]);
  });
});

describe("chart options", () => {
  it("time series: three colours in order, dates as DD-MMM-YYYY, K/M/B/T axis labels and legend names", () => {
    const dataset = [
      { date: new Date(2025, 0, 5).getTime(), fund: 1500, index: 2_500_000 },
      { date: new Date(2025, 0, 6).getTime(), fund: 1600, index: 2_600_000 },
    ];
    const o = timeSeriesOption({ dataKey: "date", dataset, showLegend: true }) as Record<string, any>;
    expect(o.color).toEqual(["#F47D20", "#00A807", "#71ACEA"]);
    expect(o.series.map((s: { name: string }) => s.name)).toEqual(["fund", "index"]);
    expect(o.series[1].data[0]).toEqual([dataset[0].date, 2_500_000]);
    expect(o.legend.data).toEqual(["fund", "index"]);
    expect(o.grid.left).toBe(70);
    expect(o.xAxis.splitNumber).toBe(10);
    expect(o.xAxis.axisLabel.formatter(dataset[0].date)).toBe("05-Jan-2025");
    expect(o.yAxis.axisLabel.formatter(2_500_000)).toBe("2,50M");
    expect(o.tooltip.valueFormatter(1234567)).toBe("1.234.567");
    expect(formatChartDate(new Date(2024, 11, 31))).toBe("31-Dec-2024");
    const named = timeSeriesOption({ dataKey: "date", dataset, series: ["fund"], legendData: ["Reksa Dana"] }) as Record<string, any>;
    expect(named.series.map((s: { name: string }) => s.name)).toEqual(["Reksa Dana"]);
    expect(named.legend.show).toBe(false);
  });

  it("foreign and domestic bars: axis of 1.2 x the largest amount, positive sell labels, zero labels moved", () => {
    const o = foreignDomesticOption({ FBuyValue: 1_000_000, FSellValue: -2_000_000, DBuyValue: 0, DSellValue: -500 }, 400) as Record<string, any>;
    expect([o.xAxis.min, o.xAxis.max]).toEqual([-2_400_000, 2_400_000]);
    const labels = o.series.map((s: any) => s.label.formatter());
    expect(labels).toEqual([
      "{name|F Sell}\n{amount|2,00M}",
      "{name|F Buy}\n{amount|1,00M}",
      "{name|D Sell}\n{amount|500}",
      "{name|D Buy}\n{amount|0}",
    ]);
    expect(o.series.map((s: any) => s.itemStyle.color)).toEqual(["#904888", "#C892C2", "#0A8DFF", "#A4CEF4"]);
    expect(o.series[3].label.offset).toEqual([300, 0]);
    expect(o.series[0].label.offset).toEqual([0, 0]);
    expect(o.series.every((s: any) => s.barWidth === 30)).toBe(true);

    const zeros = foreignDomesticOption({ FBuyValue: 0, FSellValue: 0, DBuyValue: 0, DSellValue: 0 }, 400) as Record<string, any>;
    expect(zeros.series.every((s: any) => s.label.show)).toBe(true);
    expect(zeros.series.map((s: any) => s.label.offset[0])).toEqual([-20, 300, -20, 300]);
    expect(Number.isFinite(zeros.xAxis.max)).toBe(true);
  });
});

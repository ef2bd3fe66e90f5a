// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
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
import { foreignDomesticOption, formatChartDate, timeSeriesOption, timeSeriesTooltip } from "./chart_options";
import { CustomBarChart } from "./custom_bar_chart";
import { TimeSeriesChart } from "./time_series_chart";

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

/** Puts a ResizeObserver in place whose callbacks the test calls itself; they are returned in order. */
function stubResizeObserver(): Array<() => void> {
  const observers: Array<() => void> = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(cb: () => void) {
        observers.push(cb);
      }
      observe() {}
      disconnect() {}
    },
  );
  return observers;
}

it("resizes once, 25 ms after the last size change, without animation", () => {
  vi.useFakeTimers();
  const observers = stubResizeObserver();
  render(<Chart option={{}} />);
  calls.length = 0;
  observers[0]();
  vi.advanceTimersByTime(20);
  observers[0]();
  vi.advanceTimersByTime(24);
  expect(calls).toEqual([]);
  vi.advanceTimersByTime(1);
  expect(calls).toEqual([["resize", { animation: { duration: 0 } }]]);
  vi.unstubAllGlobals();
  vi.useRealTimers();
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
    // A label of seven characters beside a bar at the axis' end stays inside the chart.
    expect(Math.min(o.grid.left, o.grid.right)).toBeGreaterThanOrEqual(44);

    const zeros = foreignDomesticOption({ FBuyValue: 0, FSellValue: 0, DBuyValue: 0, DSellValue: 0 }, 400) as Record<string, any>;
    expect(zeros.series.every((s: any) => s.label.show)).toBe(true);
    expect(zeros.series.map((s: any) => s.label.offset[0])).toEqual([-20, 300, -20, 300]);
    expect(Number.isFinite(zeros.xAxis.max)).toBe(true);
  });
});

describe("chart components", () => {
  it("time series tooltip: the hovered date, then each series in thousand format", () => {
    const at = new Date(2025, 2, 7).getTime();
    const text = timeSeriesTooltip([
      { marker: "<i></i>", seriesName: "Fund <A>", value: [at, 1234567.5] },
      { marker: "", seriesName: "IHSG", value: [at, 7000] },
    ]);
    expect(text).toBe("07-Mar-2025<br/><i></i>Fund &lt;A&gt;: 1.234.567,50<br/>IHSG: 7.000");
  });

  it("the bar chart is 80 px high at its container's width and follows the container", () => {
    const observers = stubResizeObserver();
    let width = 500;
    const spy = vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => width);
    const { container } = render(<CustomBarChart FBuyValue={0} FSellValue={0} DBuyValue={0} DSellValue={0} />);
    expect((container.firstChild as HTMLElement).style.height).toBe("80px");
    const inits = () => calls.filter((c) => c[0] === "init").map((c) => (c[2] as { width: number }).width);
    expect(inits().at(-1)).toBe(500);
    const set = calls.filter((c) => c[0] === "setOption").at(-1)![1] as Record<string, any>;
    expect(set.series.map((x: any) => x.label.offset[0])).toEqual([-20, 400, -20, 400]);
    width = 640;
    act(() => observers.forEach((cb) => cb()));
    expect(inits().at(-1)).toBe(640);
    spy.mockRestore();
    vi.unstubAllGlobals();
  });

  it("the time series chart draws its option at the given width and height", () => {
    const dataset = [{ date: 1, a: 1 }];
    const { container } = render(<TimeSeriesChart dataKey="date" dataset={dataset} width={420} height={200} showLegend />);
    expect(calls[0]).toEqual(["init", undefined, { width: 420, useDirtyRect: true }]);
    expect((container.firstChild as HTMLElement).style.height).toBe("200px");
    expect((calls[1][1] as Record<string, any>).legend.show).toBe(true);
  });
});

// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { createIhsgStore, type IndexMessage } from "../../context/stores/ihsg_store";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useStream } from "../../context/stores/use_stream";
import { answerStreams } from "../../test_support/stream_commands";
import {
  chartRequestParams,
  CHART_GREEN,
  CHART_RED,
  CHART_YELLOW,
  createIndexDomesticStore,
  MAX_CHART_POINTS,
  mergeChartPoints,
  parseMarketDate,
  toChartPoints,
  type ChartPoint,
} from "./index_domestic_store";

const core = storeTestEachTest();
afterEach(cleanup);
const streams = () => answerStreams(core);

describe("index chart", () => {
  it("colours points against the first close; a first close of 0 makes every point yellow", () => {
    const pts = toChartPoints([
      { time: 1, close: 100 },
      { time: 2, close: 110 },
      "junk",
      { time: "3", close: 5 },
      { time: 4, close: 90 },
    ]);
    expect(pts.map((p) => [p.change, p.statusColor])).toEqual([
      [0, CHART_YELLOW],
      [10, CHART_GREEN],
      [-10, CHART_RED],
    ]);
    expect(pts[1].changePct).toBe(10);
    expect(toChartPoints([{ time: 1, close: 0 }, { time: 2, close: 5 }]).map((p) => [p.change, p.changePct, p.statusColor])).toEqual([
      [0, 0, CHART_YELLOW],
      [0, 0, CHART_YELLOW],
    ]);
    expect(toChartPoints({ s: "no_data" })).toEqual([]);
  });

  it("merges a silent refresh by time and empties on no points", () => {
    const p = (time: number, close: number) => ({ time, close }) as ChartPoint;
    expect(mergeChartPoints([p(1, 1), p(3, 3)], [p(3, 30), p(2, 2)]).map((x) => x.close)).toEqual([1, 2, 30]);
    expect(mergeChartPoints([p(1, 1)], [])).toEqual([]);
  });

  it("asks for the trading day's session on 1D and for a month for an unknown period", () => {
    const now = new Date(2026, 11, 15, 10, 0, 0);
    const day = parseMarketDate("12-12-2026")!;
    expect(chartRequestParams("ihsg", "1D", now, day)).toEqual({
      symbol: "IHSG",
      resolution: "1",
      from: new Date(2026, 11, 11, 16, 10).getTime() / 1000,
      to: new Date(2026, 11, 12, 16, 0).getTime() / 1000,
    });
    expect(chartRequestParams("lq45", "1W", now, now)).toMatchObject({ resolution: "1H", from: new Date(2026, 11, 8, 10).getTime() / 1000 });
    expect(chartRequestParams("lq45", "2D", now, now)).toMatchObject({ resolution: "1D", from: new Date(2026, 10, 15, 10).getTime() / 1000 });
    expect([parseMarketDate("31-02-2026"), parseMarketDate("2026-12-12")]).toEqual([null, null]);
  });

  it("drops a candle whose last tick is over 90 s old and keeps at most 480 points", async () => {
    vi.useFakeTimers();
    const ihsg = createIhsgStore();
    const domestic = createIndexDomesticStore(ihsg);
    domestic.getState().subscribeIhsg();
    domestic.getState().startChartBuffer();
    const tick = (current: number) => ihsg.setState((s) => ({ data: { ...s.data, current, high: current, low: current } }));
    tick(7000);
    vi.advanceTimersByTime(35_000); // the tick is 35 s old at the first step
    vi.advanceTimersByTime(25_000);
    expect(domestic.getState().chartData).toHaveLength(1);
    tick(7010);
    vi.advanceTimersByTime(95_000); // steps at 120 s (tick 35 s old: appended) ...
    expect(domestic.getState().chartData).toHaveLength(2);
    tick(7020);
    vi.advanceTimersByTime(5_000);
    vi.setSystemTime(Date.now() + 95_000); // ... then 95 s without ticks before the next step
    vi.advanceTimersByTime(60_000);
    expect(domestic.getState().chartData).toHaveLength(2);
    expect(domestic.getState().chartBuffer).toBeNull();

    domestic.setState({ chartData: Array.from({ length: MAX_CHART_POINTS }, (_, i) => ({ time: i, close: 1 }) as ChartPoint) });
    tick(7030);
    vi.advanceTimersByTime(60_000);
    const chart = domestic.getState().chartData;
    expect(chart).toHaveLength(MAX_CHART_POINTS);
    expect(chart[0].time).toBe(1);
    expect(chart[chart.length - 1].close).toBe(7030);
    await domestic.getState().clearIndexDomestic();
  });

  it("lists IHSG, LQ45 and KOMPAS100 in order and sets the error when a request fails", async () => {
    core.handle("get_ihsg_init_data", () => ({ indiceSummary: { indiceVal: 7000, close: 6990 } }));
    core.handle("get_index_domestic_quote", (a) => {
      if ((a as { code: string }).code === "kompas100") throw "down";
      return { data: { indices: "LQ45", last: 900, prev: 890 } };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createIndexDomesticStore(createIhsgStore());
    await store.getState().fetchIndexDomestic("U1");
    expect(store.getState().indexDomestics.map((e) => [e.code, e.name, e.last])).toEqual([
      ["IHSG", "IHSG", 7000],
      ["LQ45", "LQ45", 900],
    ]);
    expect(store.getState().error).toBe("Failed to load index domestic data");
  });
});

describe("live index streams", () => {
  it("follow the composite and LQ45 streams, once per window, and end them on clear", async () => {
    const s = streams();
    core.handle("get_ihsg_init_data", () => ({ indiceSummary: { indiceVal: 7000, close: 7000 } }));
    core.handle("get_index_domestic_quote", (a) =>
      (a as { code: string }).code === "lq45" ? { data: { indices: "LQ45", last: 900, prev: 900 } } : { data: { indices: "KOMPAS100", last: 1200, prev: 1200 } },
    );
    const ihsg = createIhsgStore();
    const domestic = createIndexDomesticStore(ihsg);
    await domestic.getState().fetchIndexDomestic("U1");
    function Composite() {
      useStream<IndexMessage>("subscribe_indices", { indexName: "composite" }, (batch) => ihsg.getState().applyIndexMessages(batch));
      return null;
    }
    // A second follower keeps the one subscription.
    const view = render(
      <>
        <Composite />
        <Composite />
      </>,
    );
    await act(() => new Promise((r) => setTimeout(r, 10)));
    domestic.getState().subscribeIhsg();
    await domestic.getState().subscribeLq45();
    expect(s.subscribes()).toBe(2);
    core.emitNative("indices-composite-1", { last: 7070, prev: 7000, adv: 300 });
    core.emitNative("indices-lq45-2", { last: 909, prev: 900, open: 901, high: 910, low: 899 });
    await new Promise((r) => setTimeout(r, 60));
    expect(ihsg.getState().data).toMatchObject({ current: 7070, change: 70, changePercent: 1, inc: 300 });
    const byCode = Object.fromEntries(domestic.getState().indexDomestics.map((e) => [e.code, e]));
    expect(byCode.IHSG).toMatchObject({ last: 7070, chg: 70, chgpct: 1 });
    expect(byCode.LQ45).toMatchObject({ last: 909, chg: 9, chgpct: 1, high: 910 });
    await domestic.getState().clearIndexDomestic();
    view.unmount();
    await new Promise((r) => setTimeout(r, 10));
    expect(s.unsubscribed.sort()).toEqual(["indices-composite-1", "indices-lq45-2"]);
    expect(domestic.getState().selectedChartSymbol).toBe("IHSG");
  });
});

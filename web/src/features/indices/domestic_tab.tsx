// The index widget's domestic tab: the composite's header and chart with its periods, the day's
// figures and breadth, and the domestic indices, live from the index streams.
import type * as echarts from "echarts";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

import { Chart, LIVE_CHART_SETTINGS } from "../../components/chart/chart";
import { LoadingSpinner } from "../../components/common/loading";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useIhsgStore, type IndexMessage } from "../../context/stores/ihsg_store";
import { joinStream } from "../../context/stores/stream_hub";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useUiStore } from "../../context/workspace/ui_store";
import { formatNumber } from "../../libraries/format";
import { COLOR_PALETTE, delay, getColorByDependency } from "../../libraries/helpers";
import { useWakeListener } from "../../libraries/hooks/use_wake_listener";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { drawLiveSegment, indexChartOption, LIVE_CHART_STATES, lineColour, PERIOD_LABELS, PERIODS, periodChange, type LiveRoom, type LiveSegment } from "./index_chart";
import { CANDLE_INTERVAL_MS, useIndexDomesticStore, type ChartPoint, type IndexDomestic } from "./index_domestic_store";
import { changeColourOf, changeWithPercent, dateTimeText, shortChange, twoDecimals } from "./index_format";

/** A repeat of an empty first-session chart waits this long before the live candle restarts. */
export const EMPTY_CHART_RETRY_MS = 10_000;

/** What a click on a domestic index asks of the top-50 widget: that index's members, or no filter. */
export function top50Filter(code: string): { value: string; label: string } {
  if (code.toUpperCase() === "IHSG") return { value: "default", label: "No Filter" };
  return { value: `${code.toLowerCase()}.member`, label: code.toUpperCase() };
}

async function subscribeAll(leaveComposite: { current: (() => Promise<void> | void) | null }) {
  const store = useIndexDomesticStore.getState();
  await store.fetchIndexDomestic(useAccountStore.getState().widgetUserId);
  try {
    leaveComposite.current = await joinStream<IndexMessage>("subscribe_indices", { indexName: "composite" }, (batch) =>
      useIhsgStore.getState().applyIndexMessages(batch),
    );
  } catch (e: unknown) {
    // The list and the other streams still stand without the composite's.
    console.error("Failed to subscribe the composite index", e);
  }
  store.subscribeIhsg();
  await Promise.all([store.subscribeKompas100(), store.subscribeLq45()]).catch((e: unknown) => console.error("Failed to subscribe the domestic indices", e));
}

function Figure({ label, value, colour }: { label: string; value: string; colour: string }) {
  return (
    <div>
      <span>{label}</span>
      <span style={{ color: colour }}>{value}</span>
    </div>
  );
}

// The candle's own canvas over the chart, drawn from the chart's pixel mapping of its values.
function liveSegment(chart: echarts.ECharts, points: readonly ChartPoint[], candle: ChartPoint, at: number, axisMin: number): LiveSegment | null {
  const last = points.at(-1);
  if (!last) return null;
  const pixel = (time: number, value: number) => chart.convertToPixel({ seriesIndex: 0 }, [time, value]) as unknown as [number, number] | undefined;
  const from = pixel(last.time * 1000, last.close);
  const to = pixel(at, candle.close);
  const top = pixel(last.time * 1000, Math.max(...points.map((p) => p.close)));
  const foot = pixel(last.time * 1000, axisMin);
  if (!from || !to || !top || !foot || ![...from, ...to, top[1], foot[1]].every(Number.isFinite)) return null;
  return { from, to, top: top[1], bottom: foot[1] };
}

interface IndexChartProps {
  points: ChartPoint[];
  fetched: number;
  /** A live candle stands beside the points. */
  live: boolean;
  colour: string;
  loading: boolean;
  error: string | null;
  onRetry(): void;
}

function IndexChart({ points, fetched, live, colour, loading, error, onRetry }: IndexChartProps) {
  // The live candle moves with every tick of the composite: drawn on its own canvas, while the
  // chart's option changes only with a closed candle, or when the candle leaves the value axis.
  const lastTime = points.at(-1)?.time ?? 0;
  const [beyond, setBeyond] = useState<{ after: number; values: number[] }>({ after: 0, values: [] });
  const room = useMemo<LiveRoom | undefined>(
    () => (live ? { untilMs: lastTime * 1000 + CANDLE_INTERVAL_MS, values: beyond.after === lastTime ? beyond.values : [] } : undefined),
    [live, lastTime, beyond],
  );
  const option = useMemo(() => indexChartOption(points, colour, room), [points, colour, room]);
  // Drawn at the box's width, which the frame's own width sets.
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => setWidth(box.current?.clientWidth ?? 0), []);

  const overlay = useRef<HTMLCanvasElement>(null);
  const pixelRatio = useRef(1);
  const chart = useRef<echarts.ECharts | null>(null);
  // The value axis as the option sets it (the chart's own getOption copies every point).
  const axis = (option as { yAxis?: { min?: number; max?: number } }).yAxis;
  const drawn = useRef({ points, colour, room, axis });
  drawn.current = { points, colour, room, axis };
  const drawCandle = useCallback(() => {
    // No chart drawn (none yet, or no canvas to draw on): nothing beside it.
    const instance = chart.current;
    const ctx = instance ? overlay.current?.getContext("2d") : null;
    if (!ctx) return;
    const { points: shown, colour: lineColour_, room: shownRoom, axis: shownAxis } = drawn.current;
    const candle = useIndexDomesticStore.getState().chartBuffer;
    if (!candle || !instance || !shownRoom) {
      drawLiveSegment(ctx, null, lineColour_, 1);
      return;
    }
    if (shownAxis?.min === undefined || shownAxis.max === undefined) return;
    if (candle.close < shownAxis.min || candle.close > shownAxis.max) {
      // Beyond the axis: the chart is drawn again with room for it.
      const after = shown.at(-1)?.time ?? 0;
      setBeyond({ after, values: [...shownRoom.values, candle.close] });
      return;
    }
    const at = Math.min(shownRoom.untilMs, Math.max(Date.now(), ((shown.at(-1)?.time ?? 0) + 1) * 1000));
    drawLiveSegment(ctx, liveSegment(instance, shown, candle, at, shownAxis.min), lineColour_, pixelRatio.current);
  }, []);
  const onDrawn = useCallback(
    (instance: echarts.ECharts | null) => {
      chart.current = instance;
      const canvas = overlay.current;
      if (canvas && box.current) {
        const ratio = window.devicePixelRatio || 1;
        pixelRatio.current = ratio;
        const w = Math.round(box.current.clientWidth * ratio);
        const h = Math.round(box.current.clientHeight * ratio);
        if (canvas.width !== w) canvas.width = w;
        if (canvas.height !== h) canvas.height = h;
      }
      drawCandle();
    },
    [drawCandle],
  );
  useEffect(() => {
    drawCandle();
    return useIndexDomesticStore.subscribe((s, before) => {
      if (s.chartBuffer !== before.chartBuffer) drawCandle();
    });
  }, [drawCandle, colour, room]);

  return (
    <div ref={box} className="kp-index-chart" data-testid="index-chart" data-points={fetched}>
      {points.length > 0 && width > 0 && <Chart option={option} width={width} settings={LIVE_CHART_SETTINGS} onDrawn={onDrawn} />}
      <canvas ref={overlay} className="kp-index-chart-live" aria-hidden="true" />
      {loading && (
        <div className="kp-index-chart-state">
          <LoadingSpinner size={28} />
        </div>
      )}
      {!loading && error && (
        <div className="kp-index-chart-state" role="alert">
          <span>{error}</span>
          <button type="button" className="kp-icon-button" onClick={onRetry}>
            Retry
          </button>
        </div>
      )}
      {!loading && !error && points.length === 0 && <div className="kp-index-chart-state">No Data</div>}
    </div>
  );
}

export default function DomesticTab({ widgetId }: { widgetId: string }) {
  const list = useIndexDomesticStore((s) => s.indexDomestics);
  const listLoading = useIndexDomesticStore((s) => s.isLoading);
  const listError = useIndexDomesticStore((s) => s.error);
  const chartData = useIndexDomesticStore((s) => s.chartData);
  const live = useIndexDomesticStore((s) => s.chartBuffer !== null);
  // A candle before any point is the chart's one point (a tick then renders the tab).
  const lonely = useIndexDomesticStore((s) => (s.chartData.length === 0 ? s.chartBuffer : null));
  const chartLoading = useIndexDomesticStore((s) => s.chartLoading);
  const chartError = useIndexDomesticStore((s) => s.chartError);
  const silent = useIndexDomesticStore((s) => s.isChartSilentUpdate);
  const symbol = useIndexDomesticStore((s) => s.selectedChartSymbol);
  const period = useIndexDomesticStore((s) => s.selectedPeriod);
  const ihsg = useIhsgStore((s) => s.data);
  const marketState = useTradeStatusStore((s) => s.tradeStatus.state);
  const leaveComposite = useRef<(() => Promise<void> | void) | null>(null);

  // The list, then the composite stream, then the two index streams; all three end on leaving.
  useEffect(() => {
    void subscribeAll(leaveComposite);
    return () => {
      const store = useIndexDomesticStore.getState();
      store.stopChartBuffer();
      void leaveComposite.current?.();
      leaveComposite.current = null;
      void store.unsubscribeIhsg();
      void store.unsubscribeKompas100();
      void store.unsubscribeLq45();
    };
  }, []);

  useEffect(() => {
    void useIndexDomesticStore.getState().fetchChartData(symbol, period);
  }, [symbol, period]);

  // The live candle runs for the one-day chart while the market trades or is about to. When the
  // market moves into such a state, the chart is asked again first (once more after a pause when
  // the first session starts with no points yet).
  const candleRuns = period === "1D" && LIVE_CHART_STATES.has(marketState);
  const before = useRef({ live: false, state: marketState });
  useEffect(() => {
    const store = useIndexDomesticStore.getState();
    const was = before.current;
    before.current = { live: candleRuns, state: marketState };
    if (!candleRuns) {
      store.stopChartBuffer();
      return;
    }
    const stateEntered = !LIVE_CHART_STATES.has(was.state);
    if (!stateEntered) {
      if (!was.live) store.startChartBuffer();
      return;
    }
    let gone = false;
    store.stopChartBuffer();
    void (async () => {
      await store.fetchChartData(store.selectedChartSymbol, "1D", true);
      if (!gone && useIndexDomesticStore.getState().chartData.length === 0 && useTradeStatusStore.getState().tradeStatus.state === "OPEN_SESSION_1") {
        await delay(EMPTY_CHART_RETRY_MS);
        if (!gone) await store.fetchChartData(store.selectedChartSymbol, "1D", true);
      }
      if (!gone) useIndexDomesticStore.getState().startChartBuffer();
    })();
    return () => {
      gone = true;
    };
  }, [candleRuns, marketState]);

  useWakeListener(period === "1D", () => {
    const store = useIndexDomesticStore.getState();
    void store.fetchChartData(store.selectedChartSymbol, "1D", true).then(() => {
      if (useIndexDomesticStore.getState().selectedPeriod === "1D") useIndexDomesticStore.getState().startChartBuffer();
    });
  });

  const row = list.find((e) => e.code === "IHSG");
  const chosen = list.find((e) => e.code.toUpperCase() === symbol.toUpperCase()) ?? row;
  const change = row ? periodChange(period, row, chartData) : { change: 0, percent: 0 };
  const colour = lineColour(period === "1D" ? (chosen?.chg ?? 0) : change.change);

  const retryList = async () => {
    const store = useIndexDomesticStore.getState();
    await store.clearIndexDomestic();
    void leaveComposite.current?.();
    await subscribeAll(leaveComposite);
    const s = useIndexDomesticStore.getState();
    void s.fetchChartData(s.selectedChartSymbol, s.selectedPeriod, true);
  };

  // Whether the widget was the active one when the row was pressed: the press itself makes it so.
  const activeAtPress = useRef(false);
  const pressRow = () => {
    activeAtPress.current = useUiStore.getState().activeTab.stock === widgetId;
  };
  const clickRow = (e: IndexDomestic) => {
    if (!activeAtPress.current) return;
    updateActiveWidget({ id: "stk-top-50-stocks", data: { filterIndex: top50Filter(e.code) }, origin: widgetId, replace: true });
  };

  return (
    <div data-testid="index-domestic">
      {row && (
        <div className="kp-index-header" data-testid="index-header">
          <div style={{ display: "flex", justifyContent: "space-between", alignItems: "baseline" }}>
            <span style={{ fontWeight: 600 }}>{row.name}</span>
            <span className="kp-index-header-value" data-testid="index-header-last" style={{ color: changeColourOf(row.chg) }}>
              {twoDecimals(row.last)}
            </span>
          </div>
          <div className="kp-index-sub">
            {period === "1D" && <span>{dateTimeText(new Date())} WIB </span>}
            <span style={{ color: changeColourOf(change.change) }}>{changeWithPercent(change.change, change.percent)}</span>
            <span> • {PERIOD_LABELS[period] ?? ""}</span>
          </div>
        </div>
      )}
      <IndexChart
        points={lonely ? [{ ...lonely, time: Math.floor(Date.now() / 1000) }] : chartData}
        fetched={chartData.length}
        live={live && !lonely}
        colour={colour}
        loading={chartLoading && !silent}
        error={chartError}
        onRetry={() => void useIndexDomesticStore.getState().fetchChartData(symbol, period, true)}
      />
      <div className="kp-index-periods" role="group" aria-label="Period">
        {PERIODS.map((p) => (
          <button key={p} type="button" aria-pressed={p === period} onClick={() => useIndexDomesticStore.getState().setSelectedPeriod(p)}>
            {p}
          </button>
        ))}
      </div>
      <div className="kp-index-grid" data-testid="index-figures">
        <Figure label="Prev" value={twoDecimals(row?.prev ?? 0)} colour={COLOR_PALETTE[0]} />
        <Figure label="Open" value={twoDecimals(row?.open ?? 0)} colour={getColorByDependency(row?.open ?? 0, row?.prev ?? 0)} />
        <Figure label="Value" value={formatNumber(ihsg.totalValue)} colour={changeColourOf(row?.chg ?? 0)} />
        <Figure label="High" value={twoDecimals(row?.high ?? 0)} colour={getColorByDependency(row?.high ?? 0, row?.prev ?? 0)} />
        <Figure label="Low" value={twoDecimals(row?.low ?? 0)} colour={getColorByDependency(row?.low ?? 0, row?.prev ?? 0)} />
        <Figure label="Freq" value={formatNumber(ihsg.totalFreq)} colour={changeColourOf(row?.chg ?? 0)} />
      </div>
      <div className="kp-index-breadth" data-testid="index-breadth">
        <Figure label="UP" value={String(ihsg.inc)} colour={COLOR_PALETTE[1]} />
        <Figure label="DOWN" value={String(ihsg.dec)} colour={COLOR_PALETTE[2]} />
        <Figure label="FLAT" value={String(ihsg.unch)} colour={COLOR_PALETTE[0]} />
        <Figure label="NO TRADE" value={String(ihsg.untd)} colour="#e5e5e5" />
      </div>
      {list.length === 0 ? (
        <div className="kp-index-state" role={listError ? "alert" : undefined}>
          {listLoading ? (
            <LoadingSpinner size={28} />
          ) : listError ? (
            <>
              <span>{listError}</span>
              <button type="button" className="kp-icon-button" onClick={() => void retryList()}>
                Retry
              </button>
            </>
          ) : (
            "No Data"
          )}
        </div>
      ) : (
        <ul className="kp-index-list" data-testid="index-domestic-list">
          {listError && (
            <li className="kp-index-row" role="alert">
              <span className="kp-index-row-name">{listError}</span>
              <button type="button" className="kp-icon-button" onClick={() => void retryList()}>
                Retry
              </button>
            </li>
          )}
          {list.map((e) => (
            <li key={e.name} className="kp-index-row" data-code={e.code} data-clickable onMouseDown={pressRow} onClick={() => clickRow(e)}>
              <div className="kp-index-row-name">
                <div style={{ fontWeight: 600 }}>{e.name}</div>
                <div className="kp-index-sub">{e.subTitle}</div>
              </div>
              <div className="kp-index-row-value" style={{ color: changeColourOf(e.chg) }}>
                <div data-testid="index-last">{twoDecimals(e.last)}</div>
                <div className="kp-index-sub" style={{ color: "inherit" }}>
                  {shortChange(e.chg, e.chgpct)}
                </div>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// The index widget's domestic tab: the composite's header and chart with its periods, the day's
// figures and breadth, and the domestic indices, live from the index streams.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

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
import { indexChartOption, LIVE_CHART_STATES, lineColour, PERIOD_LABELS, PERIODS, periodChange } from "./index_chart";
import { useIndexDomesticStore, type ChartPoint, type IndexDomestic } from "./index_domestic_store";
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

function IndexChart({ points, fetched, colour, loading, error, onRetry }: { points: ChartPoint[]; fetched: number; colour: string; loading: boolean; error: string | null; onRetry(): void }) {
  const option = useMemo(() => indexChartOption(points, colour), [points, colour]);
  // Drawn at the box's width, which the frame's own width sets.
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => setWidth(box.current?.clientWidth ?? 0), []);
  return (
    <div ref={box} className="kp-index-chart" data-testid="index-chart" data-points={fetched}>
      {points.length > 0 && width > 0 && <Chart option={option} width={width} settings={LIVE_CHART_SETTINGS} />}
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
  const chartBuffer = useIndexDomesticStore((s) => s.chartBuffer);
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
  const live = period === "1D" && LIVE_CHART_STATES.has(marketState);
  const before = useRef({ live: false, state: marketState });
  useEffect(() => {
    const store = useIndexDomesticStore.getState();
    const was = before.current;
    before.current = { live, state: marketState };
    if (!live) {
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
  }, [live, marketState]);

  useWakeListener(period === "1D", () => {
    const store = useIndexDomesticStore.getState();
    void store.fetchChartData(store.selectedChartSymbol, "1D", true).then(() => {
      if (useIndexDomesticStore.getState().selectedPeriod === "1D") useIndexDomesticStore.getState().startChartBuffer();
    });
  });

  const row = list.find((e) => e.code === "IHSG");
  const points = useMemo(
    () => (chartBuffer ? [...chartData, { ...chartBuffer, time: Math.max(Math.floor(Date.now() / 1000), (chartData.at(-1)?.time ?? 0) + 1) }] : chartData),
    [chartData, chartBuffer],
  );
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
        points={points}
        fetched={chartData.length}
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

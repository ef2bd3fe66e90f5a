// The index chart's figures: the period's change, the line colour, the value axis and the chart
// option drawn from the points.
import type { ChartOption } from "../../components/chart/chart";
import type { ChartPoint, IndexDomestic } from "./index_domestic_store";
import { dateTimeText, twoDecimals } from "./index_format";

export const PERIODS = ["1D", "1W", "1M", "3M", "1Y", "3Y", "5Y"] as const;

export const PERIOD_LABELS: Readonly<Record<string, string>> = {
  "1D": "Today",
  "1W": "Past Week",
  "1M": "Past Month",
  "3M": "Past 3 Months",
  "1Y": "Past 1 Year",
  "3Y": "Past 3 Years",
  "5Y": "Past 5 Years",
};

export const LINE_RED = "#C8342A";
export const LINE_GREEN = "#00A807";
export const LINE_YELLOW = "#FFD420";

/** The trading states in which the one-day chart grows by a live candle. */
export const LIVE_CHART_STATES: ReadonlySet<string> = new Set(["PRE_OPENING", "PRE_OPEN_MATCHING", "PRE_OPEN_NO_CANCEL", "OPEN_SESSION_1", "OPEN_SESSION_2"]);

/** The header's change: the day's for "1D" or an empty chart, else last close − first open. */
export function periodChange(period: string, row: Pick<IndexDomestic, "chg" | "chgpct">, chart: readonly ChartPoint[]): { change: number; percent: number } {
  if (period === "1D" || chart.length === 0) return { change: row.chg, percent: row.chgpct };
  const open = chart[0].open;
  const change = chart[chart.length - 1].close - open;
  return { change, percent: open === 0 ? 0 : (change / open) * 100 };
}

export const lineColour = (change: number) => (change < 0 ? LINE_RED : change > 0 ? LINE_GREEN : LINE_YELLOW);

/** The value axis: the range padded by 15 % (of 1 % of the minimum when flat), floored at both ends. */
export function valueAxis(values: readonly number[]): { min: number; max: number } {
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const range = hi - lo;
  const pad = 0.15 * (range === 0 ? 0.01 * lo : range);
  return { min: Math.floor(lo - pad), max: Math.floor(hi + pad) };
}


/** Room at the right of the line for the live candle: its time and the values it reached. */
export interface LiveRoom {
  untilMs: number;
  values: readonly number[];
}

/**
 * The chart's option: the line with its fading area, the first close dashed, the high and low
 * marked. With `live`, the time axis runs on to its end and the value axis holds its values, so
 * the live candle is drawn beside the line without the option changing on every tick.
 */
export function indexChartOption(points: readonly ChartPoint[], colour: string, live?: LiveRoom): ChartOption {
  const data = points.map((p) => [p.time * 1000, p.close]);
  const closes = points.map((p) => p.close);
  const axis = closes.length > 0 ? valueAxis([...closes, ...(live?.values ?? [])]) : { min: 0, max: 1 };
  const first = points[0]?.close ?? 0;
  const hiAt = closes.indexOf(Math.max(...closes));
  const loAt = closes.indexOf(Math.min(...closes));
  const mark = (at: number, position: "top" | "bottom") => ({
    coord: data[at],
    value: Math.ceil(closes[at]),
    symbol: "circle",
    symbolSize: 4,
    label: { show: true, position, color: "#e5e5e5", fontSize: 10, formatter: String(Math.ceil(closes[at])) },
  });
  return {
    animation: false,
    grid: { left: 4, right: 48, top: 16, bottom: 12 },
    xAxis: live && data.length > 0 ? { type: "time", show: false, min: data[0][0], max: Math.max(live.untilMs, data[data.length - 1][0]) } : { type: "time", show: false },
    yAxis: {
      type: "value",
      position: "right",
      min: axis.min,
      max: axis.max,
      splitLine: { lineStyle: { color: "#2c2c2c" } },
      axisLabel: { color: "#a0a0a0", fontSize: 10 },
    },
    tooltip: {
      trigger: "axis",
      formatter: (params: unknown) => {
        const p = (Array.isArray(params) ? params[0] : params) as { value?: [number, number] };
        if (!p?.value) return "";
        return `${dateTimeText(new Date(p.value[0]), true)}<br/>${twoDecimals(p.value[1])}`;
      },
    },
    series: [
      {
        type: "line",
        id: "index",
        data,
        showSymbol: false,
        lineStyle: { color: colour, width: 1.5 },
        itemStyle: { color: colour },
        areaStyle: {
          color: {
            type: "linear",
            x: 0,
            y: 0,
            x2: 0,
            y2: 1,
            colorStops: [
              { offset: 0, color: `${colour}70` },
              { offset: 1, color: `${colour}05` },
            ],
          },
        },
        markLine:
          first > 0
            ? { silent: true, symbol: "none", label: { show: false }, lineStyle: { type: "dashed", color: "#8C8C8C" }, data: [{ yAxis: first }] }
            : undefined,
        markPoint: closes.length > 0 ? { data: [mark(hiAt, "top"), mark(loAt, "bottom")] } : undefined,
      },
    ],
  } as ChartOption;
}

/** Where the live candle stands from the line's last point: pixels within the chart's canvas. */
export interface LiveSegment {
  from: [number, number];
  to: [number, number];
  /** The line's highest point and the value axis' foot: the area's fade runs between them. */
  top: number;
  bottom: number;
}

/**
 * The live candle drawn on a canvas of its own over the chart: the line from the last point to
 * the candle and its area, in the line's look. A tick so repaints this one segment, not the chart.
 */
export function drawLiveSegment(ctx: CanvasRenderingContext2D, segment: LiveSegment | null, colour: string, scale: number): void {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  if (!segment) return;
  const { from, to, top, bottom } = segment;
  // The canvas' pixels per CSS pixel, as the caller sized it: reading its CSS size here would lay
  // the page out on every tick.
  ctx.save();
  ctx.scale(scale, scale);
  const fill = ctx.createLinearGradient(0, Math.min(top, from[1], to[1]), 0, bottom);
  fill.addColorStop(0, `${colour}70`);
  fill.addColorStop(1, `${colour}05`);
  ctx.beginPath();
  ctx.moveTo(from[0], bottom);
  ctx.lineTo(from[0], from[1]);
  ctx.lineTo(to[0], to[1]);
  ctx.lineTo(to[0], bottom);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(from[0], from[1]);
  ctx.lineTo(to[0], to[1]);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.5;
  ctx.stroke();
  ctx.restore();
}

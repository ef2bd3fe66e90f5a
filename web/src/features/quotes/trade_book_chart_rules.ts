// The trade book chart's figures: each minute's running buy and sell lots with the price of that
// minute's candle, the net bars, the price axis and the minute labels shown.
import type { ChartOption } from "../../components/chart/chart";
import { formatNumber, toThousandFormat } from "../../libraries/format";

export interface TradeBookMinute {
  time: string;
  buyLot: number;
  sellLot: number;
  preLot: number;
  postLot: number;
}

export interface PricedMinute extends TradeBookMinute {
  price: number;
}

export interface Candle {
  /** Unix seconds. */
  time: number;
  close: number;
}

/** The trading states in which the trade book views are asked again at each boundary. */
export const REFRESH_STATES: ReadonlySet<string> = new Set([
  "PRE_OPENING",
  "PRE_OPEN_MATCHING",
  "PRE_OPEN_NO_CANCEL",
  "OPEN_SESSION_1",
  "OPEN_SESSION_2",
  "PRE_CLOSING",
  "PRE_CLOSE_MATCHING",
  "PRE_CLOSE_NO_CANCEL",
  "POST_TRADING",
]);

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const two = (n: number) => String(n).padStart(2, "0");

/** A minute's "HH:MM" (a time given with its seconds too is that minute). */
export const minuteOf = (time: string) => time.slice(0, 5);

/** A candle's minute in the local clock, "HH:MM". */
export function minuteText(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The chart answer's minutes, as numbers. */
export function chartMinutes(answer: unknown): TradeBookMinute[] {
  const list = (answer as { histories?: unknown } | null)?.histories;
  if (!Array.isArray(list)) return [];
  return list.map((h: Record<string, unknown>) => ({
    time: minuteOf(String(h?.time ?? "")),
    buyLot: num(h?.buyLot),
    sellLot: num(h?.sellLot),
    preLot: num(h?.preLot),
    postLot: num(h?.postLot),
  }));
}

/** The candles of an index-chart answer; the "no data" form and anything unreadable give none. */
export function candles(answer: unknown): Candle[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter((c) => c && typeof c === "object").map((c: Record<string, unknown>) => ({ time: num(c.time), close: num(c.close) }));
}

/** Each minute takes its candle's close; a minute without one repeats the price before it, the first the day's open. */
export function pricedMinutes(minutes: readonly TradeBookMinute[], day: readonly Candle[], open: number): PricedMinute[] {
  const closes = new Map<string, number>();
  for (const c of day) closes.set(minuteText(c.time), c.close);
  let price = open;
  return minutes.map((m) => {
    price = closes.get(m.time) ?? price;
    return { ...m, price };
  });
}

/** The net lots of each minute: the first minute's buy − sell, then the change of each. */
export function netBars(points: readonly TradeBookMinute[]): number[] {
  return points.map((p, i) => {
    if (i === 0) return p.buyLot - p.sellLot;
    const before = points[i - 1];
    return p.buyLot - before.buyLot - (p.sellLot - before.sellLot);
  });
}

/** Every k-th minute label, at most six of them. */
export const labelStep = (lastIndex: number) => Math.max(1, Math.ceil(lastIndex / 5));

/** The price axis: one tick below the lowest price to one above the highest. */
export function priceAxis(prices: readonly number[], tick: (price: number, direction: "up" | "down") => number): { min: number; max: number } {
  const shown = prices.filter((p) => p > 0);
  if (shown.length === 0) return { min: 0, max: 1 };
  const lo = Math.min(...shown);
  const hi = Math.max(...shown);
  return { min: lo - tick(lo, "down"), max: hi + tick(hi, "up") };
}

const GREEN = "#00A807";
const RED = "#C8342A";
const YELLOW = "#FFD420";
const against = (v: number, base: number) => (v > base ? GREEN : v < base ? RED : YELLOW);

/** The chart: price, buy and sell lines, or the net bars, with invisible pre and post lots for the tooltip. */
export function tradeBookChartOption(points: readonly PricedMinute[], mode: "line" | "bar", prevClose: number, axis: { min: number; max: number }): ChartOption {
  const minutes = points.map((p) => p.time);
  const nets = netBars(points);
  const step = labelStep(points.length - 1);
  const shortOne = (v: number) => formatNumber(v, 1);
  const faint = (colour: string) => ({ color: colour, opacity: 0.12 });
  // A lone minute has no line to draw: its points are marked.
  const showSymbol = points.length < 3;
  const series: NonNullable<ChartOption["series"]> =
    mode === "line"
      ? [
          { name: "Price", type: "line", yAxisIndex: 0, data: points.map((p) => p.price), showSymbol, lineStyle: { color: "#FFFFFF", width: 1 }, itemStyle: { color: "#FFFFFF" } },
          { name: "Buy", type: "line", yAxisIndex: 1, data: points.map((p) => p.buyLot), showSymbol, lineStyle: { color: GREEN, width: 1 }, itemStyle: { color: GREEN }, areaStyle: faint(GREEN) },
          { name: "Sell", type: "line", yAxisIndex: 1, data: points.map((p) => p.sellLot), showSymbol, lineStyle: { color: RED, width: 1 }, itemStyle: { color: RED }, areaStyle: faint(RED) },
        ]
      : [
          { name: "Price", type: "line", yAxisIndex: 0, data: points.map((p) => p.price), showSymbol, lineStyle: { color: "#FFFFFF", width: 1 }, itemStyle: { color: "#FFFFFF" } },
          { name: "Nett", type: "bar", yAxisIndex: 1, data: nets.map((v) => ({ value: v, itemStyle: { color: v >= 0 ? GREEN : RED } })) },
        ];
  series.push(
    { name: "Pre", type: "line", yAxisIndex: 1, data: points.map((p) => p.preLot), showSymbol: false, lineStyle: { opacity: 0 }, silent: true },
    { name: "Post", type: "line", yAxisIndex: 1, data: points.map((p) => p.postLot), showSymbol: false, lineStyle: { opacity: 0 }, silent: true },
  );
  return {
    animation: false,
    grid: { left: 48, right: 48, top: 26, bottom: 24 },
    xAxis: {
      type: "category",
      data: minutes,
      axisLabel: { color: "#a0a0a0", fontSize: 10, interval: (i: number) => i % step === 0 },
      axisLine: { lineStyle: { color: "#3c3c3c" } },
    },
    yAxis: [
      { type: "value", name: "Price", position: "left", min: axis.min, max: axis.max, splitLine: { lineStyle: { color: "#2c2c2c" } }, axisLabel: { color: "#a0a0a0", fontSize: 10, formatter: (v: number) => toThousandFormat(Math.round(v)) } },
      { type: "value", position: "right", splitLine: { show: false }, axisLabel: { color: "#a0a0a0", fontSize: 10, formatter: shortOne } },
    ],
    tooltip: {
      trigger: "axis",
      formatter: (params: unknown) => {
        const i = ((Array.isArray(params) ? params[0] : params) as { dataIndex?: number })?.dataIndex ?? -1;
        const p = points[i];
        if (!p) return "";
        const lines = [p.time, `<span style="color:${against(p.price, prevClose)}">Price ${toThousandFormat(p.price)}</span>`];
        if (mode === "bar") {
          const n = nets[i];
          lines.push(`<span style="color:${against(n, 0)}">${n > 0 ? "Net Buy" : n < 0 ? "Net Sell" : "Net"} ${formatNumber(n, 1)}</span>`);
        }
        lines.push(`Buy ${shortOne(p.buyLot)}`, `Sell ${shortOne(p.sellLot)}`);
        if (p.preLot + p.postLot !== 0) lines.push(`Pre &amp; Post ${shortOne(p.preLot + p.postLot)}`);
        return lines.join("<br/>");
      },
    },
    series,
  };
}

// The one-day mini chart of a watchlist row: the day's prices against the base price, coloured by
// the last price against the previous close.
import { LoadingSpinner } from "../../components/common/loading";

export const CHART_WIDTH = 91;
export const CHART_HEIGHT = 34;
const PAD = 2;
export const UP = "#00A807";
export const DOWN = "#C8342A";
export const EVEN = "#FFD420";
const BASE_LINE = "#A4A4A4";

export const lineColour = (last: number, prev: number) => (last > prev ? UP : last < prev ? DOWN : EVEN);

/** The price line's points over the range [min(base, prices), max(base, prices)], and the base line's height. */
export function chartPoints(prices: readonly number[], base: number): { points: Array<[number, number]>; baseY: number } {
  const mid = CHART_HEIGHT / 2;
  if (prices.length === 0) return { points: [], baseY: mid };
  const low = Math.min(base, ...prices);
  const high = Math.max(base, ...prices);
  const y = (p: number) => (high === low ? mid : PAD + ((high - p) / (high - low)) * (CHART_HEIGHT - 2 * PAD));
  if (prices.length === 1 || high === low) return { points: [[0, mid], [CHART_WIDTH, mid]], baseY: y(base) };
  const step = CHART_WIDTH / (prices.length - 1);
  return { points: prices.map((p, i) => [i * step, y(p)]), baseY: y(base) };
}

const STOPS: Array<[number, number]> = [[0, 0.44], [30, 0.31], [60, 0.21], [80, 0.15], [100, 0.02]];

export function MiniChart(props: { code: string; prices: readonly number[]; base: number; last: number; prev: number; loading: boolean; suspended: boolean }) {
  if (props.suspended) return <span data-testid={`mini-chart-${props.code}`} />;
  if (props.loading && props.prices.length === 0) return <LoadingSpinner size={14} />;
  const { points, baseY } = chartPoints(props.prices, props.base);
  const colour = lineColour(props.last, props.prev);
  const gradient = `wl-fill-${props.code}`;
  const line = points.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(" ");
  return (
    <svg
      data-testid={`mini-chart-${props.code}`}
      data-points={points.length}
      viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
      preserveAspectRatio="none"
      style={{ width: "100%", height: "100%", display: "block" }}
    >
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
          {STOPS.map(([at, opacity]) => (
            <stop key={at} offset={`${at}%`} stopColor={colour} stopOpacity={opacity} />
          ))}
        </linearGradient>
      </defs>
      <line x1={0} x2={CHART_WIDTH} y1={baseY} y2={baseY} stroke={BASE_LINE} strokeDasharray="5 4" strokeWidth={0.5} />
      {points.length > 0 && (
        <>
          <polygon points={`0,${CHART_HEIGHT} ${line} ${CHART_WIDTH},${CHART_HEIGHT}`} fill={`url(#${gradient})`} />
          <polyline points={line} fill="none" stroke={colour} strokeWidth={1} />
        </>
      )}
    </svg>
  );
}

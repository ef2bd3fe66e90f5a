// The heat map's geometry and colours: a squarified tree map (tiles near square, largest first)
// and the ten colour scales of the day's percent change.

export interface Tile<T> {
  item: T;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Area<T> {
  item: T;
  area: number;
}

export const TILE_PADDING = 2;
export const MIN_TILE = 4;

/** The worst aspect ratio of a row of areas laid along a side of length `side`. */
function worst<T>(row: readonly Area<T>[], side: number): number {
  let sum = 0;
  let max = 0;
  let min = Number.POSITIVE_INFINITY;
  for (const r of row) {
    sum += r.area;
    max = Math.max(max, r.area);
    min = Math.min(min, r.area);
  }
  const s2 = side * side;
  const sum2 = sum * sum;
  return Math.max((s2 * max) / sum2, sum2 / (s2 * min));
}

/**
 * Tiles of `width` × `height` whose areas follow the weights (items of weight 0 or less, or not
 * finite, get none), largest first, with `padding` between tiles and around them; a tile is never
 * smaller than `minSize` each way.
 */
export function squarify<T>(
  items: readonly T[],
  weight: (item: T) => number,
  width: number,
  height: number,
  padding = TILE_PADDING,
  minSize = MIN_TILE,
): Tile<T>[] {
  const weighted = items
    .map((item) => ({ item, w: weight(item) }))
    .filter((e) => Number.isFinite(e.w) && e.w > 0)
    .sort((a, b) => b.w - a.w);
  const total = weighted.reduce((s, e) => s + e.w, 0);
  // The outer padding is half of it here and half from each tile's own inset.
  let rect = { x: padding / 2, y: padding / 2, w: Math.max(0, width - padding), h: Math.max(0, height - padding) };
  if (total === 0 || rect.w <= 0 || rect.h <= 0) return [];
  const scale = (rect.w * rect.h) / total;
  const queue: Area<T>[] = weighted.map((e) => ({ item: e.item, area: e.w * scale }));
  const placed: Array<{ item: T; x: number; y: number; w: number; h: number }> = [];

  const layRow = (row: Area<T>[]) => {
    const sum = row.reduce((s, r) => s + r.area, 0);
    if (rect.w >= rect.h) {
      // A column along the left side.
      const colWidth = sum / rect.h;
      let y = rect.y;
      for (const r of row) {
        const h = r.area / colWidth;
        placed.push({ item: r.item, x: rect.x, y, w: colWidth, h });
        y += h;
      }
      rect = { x: rect.x + colWidth, y: rect.y, w: rect.w - colWidth, h: rect.h };
    } else {
      const rowHeight = sum / rect.w;
      let x = rect.x;
      for (const r of row) {
        const w = r.area / rowHeight;
        placed.push({ item: r.item, x, y: rect.y, w, h: rowHeight });
        x += w;
      }
      rect = { x: rect.x, y: rect.y + rowHeight, w: rect.w, h: rect.h - rowHeight };
    }
  };

  let row: Area<T>[] = [];
  let i = 0;
  while (i < queue.length) {
    const side = Math.min(rect.w, rect.h);
    const next = queue[i];
    if (row.length === 0 || worst([...row, next], side) <= worst(row, side)) {
      row.push(next);
      i += 1;
    } else {
      layRow(row);
      row = [];
    }
  }
  if (row.length > 0) layRow(row);

  return placed.map((p) => ({
    item: p.item,
    x: p.x + padding / 2,
    y: p.y + padding / 2,
    width: Math.max(minSize, p.w - padding),
    height: Math.max(minSize, p.h - padding),
  }));
}

// ---------------------------------------------------------------- colour scales

export const SCALE_COLOURS = ["#db474b", "#a43539", "#752326", "#3d3d3d", "#203227", "#28643b", "#449757"] as const;

/** The largest change of each scale, in percent (the sixth is listed twice, as the broker lists it). */
export const SCALE_MAXIMA = [0.3, 0.6, 0.75, 1.5, 3, 6, 6, 9, 15, 30] as const;

export const DEFAULT_SCALE = 4;

/** The seven points of a scale: −max, −2/3, −1/3, 0, 1/3, 2/3, max. */
export function scalePoints(max: number): number[] {
  return [-max, (-2 * max) / 3, -max / 3, 0, max / 3, (2 * max) / 3, max];
}

/** The colour of the point nearest to the change; changes beyond the ends take the end colours. */
export function changeColour(changePercent: number, max: number): string {
  const points = scalePoints(max);
  if (!Number.isFinite(changePercent)) return SCALE_COLOURS[3];
  let best = 0;
  for (let i = 1; i < points.length; i++) {
    if (Math.abs(points[i] - changePercent) < Math.abs(points[best] - changePercent)) best = i;
  }
  return SCALE_COLOURS[best];
}

/** A scale value as the legend writes it: at most two decimals, decimal comma, "%". */
export function scaleText(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  return `${String(Object.is(rounded, -0) ? 0 : rounded).replace(".", ",")}%`;
}

/** A scale's line in the colour-depth list: "-3% to 3%". */
export const scaleLabel = (max: number): string => `${scaleText(-max).slice(0, -1)}% to ${scaleText(max)}`;

/** What a tile shows, by its size. */
export function tileContent(width: number, height: number): { kind: "full"; logo: number; font: number } | { kind: "logo"; logo: number } | { kind: "none" } {
  if (width > 48 && height > 48) return { kind: "full", logo: Math.max(width, height) / 7, font: Math.floor(Math.min(width, height) / 6) };
  if (width > 26 && height > 26) return { kind: "logo", logo: 18 };
  return { kind: "none" };
}

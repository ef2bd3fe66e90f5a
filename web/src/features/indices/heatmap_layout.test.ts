import { describe, expect, it } from "vitest";

import { changeColour, DEFAULT_SCALE, SCALE_COLOURS, SCALE_MAXIMA, scaleLabel, scalePoints, squarify, tileContent, type Tile } from "./heatmap_layout";

const overlaps = (a: Tile<unknown>, b: Tile<unknown>) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe("heat map layout", () => {
  it.each([
    ["one stock", [10], 400, 300],
    ["equal weights", [1, 1, 1, 1], 400, 400],
    ["a long tail", [500, 120, 80, 40, 20, 10, 5, 2, 1, 1, 1], 1000, 640],
    ["a tall box", [9, 7, 5, 3, 1], 200, 900],
  ])("%s: tiles inside the box, 2 px apart, areas in proportion to the weights", (_name, weights, width, height) => {
    const items = weights.map((w, i) => ({ code: `S${i}`, w }));
    const tiles = squarify(items, (i) => i.w, width, height);
    expect(tiles.map((t) => t.item.code)).toEqual(items.map((i) => i.code)); // largest first
    for (const t of tiles) {
      expect(t.x).toBeGreaterThanOrEqual(2 - 1e-9);
      expect(t.y).toBeGreaterThanOrEqual(2 - 1e-9);
      expect(t.x + t.width).toBeLessThanOrEqual(width - 2 + 1e-6);
      expect(t.y + t.height).toBeLessThanOrEqual(height - 2 + 1e-6);
    }
    for (let i = 0; i < tiles.length; i++) for (let j = i + 1; j < tiles.length; j++) expect(overlaps(tiles[i], tiles[j])).toBe(false);
    // Each tile with its share of the padding back is its weight's share of the padded box.
    const total = weights.reduce((s, w) => s + w, 0);
    for (const t of tiles) {
      const area = (t.width + 2) * (t.height + 2);
      expect(area / ((width - 2) * (height - 2))).toBeCloseTo(t.item.w / total, 6);
    }
  });

  it("squarifies: no tile of equal weights is far from square", () => {
    const tiles = squarify(Array.from({ length: 16 }, (_, i) => i), () => 1, 800, 800, 0);
    for (const t of tiles) expect(Math.max(t.width / t.height, t.height / t.width)).toBeLessThan(1.5);
  });

  it("leaves out stocks without a measure and keeps a tiny one at 4 × 4 px", () => {
    const items = [{ c: "A", w: 1_000_000 }, { c: "B", w: 0 }, { c: "C", w: Number.NaN }, { c: "D", w: -5 }, { c: "E", w: 1 }];
    const tiles = squarify(items, (i) => i.w, 300, 300);
    expect(tiles.map((t) => t.item.c)).toEqual(["A", "E"]);
    // Its strip along the box is a sliver: the minimum holds across it.
    expect(Math.min(tiles[1].width, tiles[1].height)).toBe(4);
    expect(squarify(items.slice(1, 4), (i) => i.w, 300, 300)).toEqual([]);
    expect(squarify(items, (i) => i.w, 0, 300)).toEqual([]);
  });
});

describe("heat map colours", () => {
  it("has ten scales, the fifth (±3 %) first, each of seven points", () => {
    expect(SCALE_MAXIMA).toEqual([0.3, 0.6, 0.75, 1.5, 3, 6, 6, 9, 15, 30]);
    expect(SCALE_MAXIMA[DEFAULT_SCALE]).toBe(3);
    expect(scalePoints(3)).toEqual([-3, -2, -1, 0, 1, 2, 3]);
    expect(scaleLabel(0.75)).toBe("-0,75% to 0,75%");
  });

  it.each([
    [3.4, 3, "#449757"], // beyond the end: the darkest green
    [3, 3, "#449757"],
    [2.4, 3, "#28643b"],
    [0.6, 3, "#203227"],
    [0.4, 3, "#3d3d3d"],
    [0, 3, "#3d3d3d"],
    [-1.1, 3, "#752326"],
    [-2.2, 3, "#a43539"],
    [-40, 30, "#db474b"],
    [0.2, 0.3, "#28643b"],
    [Number.NaN, 3, "#3d3d3d"],
  ])("a change of %s on the ±%s scale is %s", (change, max, colour) => {
    expect(changeColour(change, max)).toBe(colour);
    expect(SCALE_COLOURS).toContain(colour);
  });

  it.each([
    [49, 49, "full"],
    [200, 60, "full"],
    [48, 300, "logo"],
    [27, 27, "logo"],
    [26, 300, "none"],
  ])("a %s × %s tile shows %s", (w, h, kind) => {
    expect(tileContent(w, h).kind).toBe(kind);
  });

  it("sizes a full tile's logo by its longer side and its text by its shorter", () => {
    expect(tileContent(210, 60)).toEqual({ kind: "full", logo: 30, font: 10 });
  });
});

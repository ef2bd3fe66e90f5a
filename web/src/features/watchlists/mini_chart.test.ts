import { describe, expect, it } from "vitest";

import { CHART_HEIGHT, CHART_WIDTH, chartPoints, DOWN, EVEN, lineColour, UP } from "./mini_chart";

describe("mini chart", () => {
  it.each([
    ["no prices: no line, the base at the centre", [], 100, [], CHART_HEIGHT / 2],
    ["one price: a flat centre line, the base at the bottom", [105], 100, [[0, 17], [CHART_WIDTH, 17]], 32],
    ["no range: a flat centre line", [100, 100], 100, [[0, 17], [CHART_WIDTH, 17]], 17],
    // The range takes in the base price: 90 is the bottom, the base of 110 the top, 2 units padded.
    ["a range over the base", [90, 100], 110, [[0, 32], [CHART_WIDTH, 17]], 2],
  ] as const)("%s", (_, prices, base, points, baseY) => {
    const drawn = chartPoints(prices, base);
    expect(drawn.points).toEqual(points);
    expect(drawn.baseY).toBeCloseTo(baseY);
  });

  it.each([
    [110, 100, UP],
    [90, 100, DOWN],
    [100, 100, EVEN],
  ])("last %d against prev %d is drawn %s", (last, prev, colour) => {
    expect(lineColour(last, prev)).toBe(colour);
  });
});

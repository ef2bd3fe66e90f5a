import { describe, expect, it } from "vitest";

import { draggedRect, edgeResizer, insideView, type Rect, type ResizeHandle } from "./frame_geometry";

const START = { x: 50, y: 40, width: 300, height: 200 };
const LIMITS = { minWidth: 100, minHeight: 80, maxWidth: 500, maxHeight: 400 };

describe("frame geometry", () => {
  it("a dragged frame stays on the canvas", () => {
    expect(draggedRect(START, 30, -100)).toEqual({ x: 80, y: 0, width: 300, height: 200 });
  });

  it.each<[ResizeHandle, Array<[number, number]>, object]>([
    ["e", [[400, 0]], { x: 50, width: 500 }],
    ["s", [[0, -500]], { y: 40, height: 80 }],
    ["w", [[-20, 0]], { x: 30, width: 320 }],
    ["n", [[0, 30]], { y: 70, height: 170 }],
    // Past the top edge the size stays where it was for the rest of the resize.
    ["n", [[0, -30], [0, -60], [0, -10]], { y: 0, height: 230 }],
    ["w", [[-40, 0], [-70, 0], [0, 0]], { x: 0, width: 340 }],
  ])("edge %s moved by %j gives %j", (edge, moves, want) => {
    const step = edgeResizer(edge, START, LIMITS);
    let r = START;
    for (const [dx, dy] of moves) r = step(r, dx, dy);
    expect(r).toMatchObject(want);
  });

  // About the canvas of a 940 x 690 window at 100 %.
  const VIEW = { x: 0, y: 0, width: 924, height: 554 };
  const LEAST = { minWidth: 300, minHeight: 200 };
  it.each<[string, Rect, Rect, typeof LEAST | null, Rect]>([
    ["inside stays", { x: 10, y: 20, width: 400, height: 300 }, VIEW, LEAST, { x: 10, y: 20, width: 400, height: 300 }],
    ["past the right edge moves left", { x: 1500, y: 40, width: 400, height: 300 }, VIEW, LEAST, { x: 524, y: 40, width: 400, height: 300 }],
    ["past the bottom moves up", { x: 0, y: 700, width: 400, height: 300 }, VIEW, LEAST, { x: 0, y: 254, width: 400, height: 300 }],
    ["wider than the view shrinks to it", { x: 900, y: 0, width: 1000, height: 300 }, VIEW, LEAST, { x: 0, y: 0, width: 924, height: 300 }],
    ["never below its least size", { x: 900, y: 0, width: 1000, height: 900 }, { ...VIEW, width: 250, height: 150 }, LEAST, { x: 0, y: 0, width: 300, height: 200 }],
    ["a fixed size only moves", { x: 900, y: 600, width: 1000, height: 300 }, VIEW, null, { x: 0, y: 254, width: 1000, height: 300 }],
    ["into the scrolled part", { x: 0, y: 900, width: 400, height: 300 }, { ...VIEW, y: 100 }, LEAST, { x: 0, y: 354, width: 400, height: 300 }],
    ["a view not laid out limits nothing", { x: 1500, y: 900, width: 1000, height: 900 }, { x: 0, y: 0, width: 0, height: 0 }, LEAST, { x: 1500, y: 900, width: 1000, height: 900 }],
  ])("a stored frame %s", (_, rect, view, least, want) => {
    expect(insideView(rect, view, least)).toEqual(want);
  });
});

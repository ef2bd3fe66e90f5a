import { describe, expect, it } from "vitest";

import { draggedRect, edgeResizer, type ResizeHandle } from "./frame_geometry";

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
});

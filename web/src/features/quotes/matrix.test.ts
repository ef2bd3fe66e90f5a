import { describe, expect, it } from "vitest";

import { matrixFrameSize, matrixNumber, matrixProblem, resizeMatrix } from "./matrix";

const DEFAULTS = [
  { x: 2, y: 2 },
  { x: 2, y: 3 },
  { x: 3, y: 2 },
  { x: 3, y: 3 },
];

describe("matrix sizes", () => {
  it.each([
    [{ x: 5, y: 5 }, null],
    [{ x: 6, y: 5 }, "Maximum matrix size is 25 orderbooks!"],
    [{ x: 0, y: 3 }, "Matrix X value cannot be zero or negative!"],
    [{ x: -1, y: 0 }, "Matrix X value cannot be zero or negative!"],
    [{ x: 2, y: 0 }, "Matrix Y value cannot be zero or negative!"],
    [{ x: 3, y: 2 }, "Matrix already added!"],
    [{ x: matrixNumber("abc"), y: 2 }, "Matrix X value cannot be zero or negative!"],
  ])("adding %j gives %j", (size, problem) => expect(matrixProblem(size, DEFAULTS)).toBe(problem));

  it("3 x 2 to 2 x 3 keeps the first two columns of the first two rows and empties the third row", () => {
    const old = { size: { x: 3, y: 2 }, data: ["A", "B", "C", "D", "E", "F"].map((stockCode) => ({ stockCode })) };
    expect(resizeMatrix(old, { x: 2, y: 3 }).data.map((c) => c.stockCode)).toEqual(["A", "B", "D", "E", "", ""]);
  });

  it("an old grid that does not add up is copied cell by cell; a new widget's cells are empty", () => {
    const broken = { size: { x: 3, y: 3 }, data: ["A", "B"].map((stockCode) => ({ stockCode })) };
    expect(resizeMatrix(broken, { x: 2, y: 2 }).data.map((c) => c.stockCode)).toEqual(["A", "B", "", ""]);
    expect(resizeMatrix(undefined, { x: 2, y: 1 })).toEqual({ size: { x: 2, y: 1 }, data: [{ stockCode: "" }, { stockCode: "" }] });
  });
});

describe("matrix frame size", () => {
  it.each([
    [{ size: { x: 3, y: 2 } }, { width: 1134, height: 716 }],
    [{ size: { x: "2", y: 1 } }, { width: 756, height: 372 }],
    [{ size: { x: "a", y: 1 } }, null],
    [undefined, null],
  ])("%j gives %j", (data, size) => expect(matrixFrameSize(data)).toEqual(size));
});

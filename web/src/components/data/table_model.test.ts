import { describe, expect, it } from "vitest";

import {
  emptyRowCount,
  filterChoices,
  filterRows,
  moveColumn,
  nextSorting,
  resolveColumnOrder,
  sortRows,
  stampChanges,
  stickyLeft,
  virtualRange,
  heldRange,
  visibleColumns,
  type ColumnDef,
} from "./table_model";

type Row = { code: string; side: string; price: unknown; latestPrice?: { last: number } };
const defs: ColumnDef<Row>[] = [
  { accessorKey: "code" },
  { accessorKey: "side", filterSelect: true },
  { accessorKey: "price", size: 80 },
  { accessorKey: "latestPrice.last", id: "last" },
  { header: "no accessor" },
];

describe("columns", () => {
  it("name columns by id, accessor, then position", () => {
    expect(visibleColumns(defs, ["code", "side", "price", "last", "column_4"], {}).map((c) => c.id)).toEqual([
      "code",
      "side",
      "price",
      "last",
      "column_4",
    ]);
  });

  it.each([
    [["price", "code", "side"], ["code", "side", "price"], ["price", "code", "side"]],
    [["price", "code"], ["code", "side", "price"], ["code", "side", "price"]], // lacks a new column
    [[], ["code", "side"], ["code", "side"]],
    [["x", "side", "code"], ["code", "side"], ["x", "side", "code"]],
  ])("saved order %j for columns %j gives %j", (saved, ids, expected) => {
    expect(resolveColumnOrder(ids, saved)).toEqual(expected);
  });

  it("drop hidden columns and put pinned ones first in pin order, offset by the widths before them", () => {
    const shown = visibleColumns(defs, ["code", "side", "price", "last"], { side: false }, ["last", "price"]);
    expect(shown.map((c) => [c.id, c.pinned])).toEqual([
      ["last", true],
      ["price", true],
      ["code", false],
    ]);
    expect([stickyLeft(shown, 0), stickyLeft(shown, 1), stickyLeft(shown, 1, true)]).toEqual([0, 150, 180]);
  });

  it("never move a pinned column nor drop onto one", () => {
    const order = ["a", "b", "c", "d"];
    expect(moveColumn(order, "d", "b", ["a"])).toEqual(["a", "d", "b", "c"]);
    expect(moveColumn(order, "b", "d", ["a"])).toEqual(["a", "c", "d", "b"]);
    expect(moveColumn(order, "a", "c", ["a"])).toEqual(order);
    expect(moveColumn(order, "c", "a", ["a"])).toEqual(order);
  });
});

describe("rows", () => {
  const rows: Row[] = [
    { code: "BBRI", side: "Buy", price: "10" },
    { code: "abba", side: "BUY", price: "9" },
    { code: "TLKM", side: "buyback", price: 100 },
    { code: "ASII", side: "Sell", price: "x" },
  ];

  it("text filters contain, choice filters equal, both ignoring case", () => {
    expect(filterRows(rows, { code: "bb" }, defs).map((r) => r.code)).toEqual(["BBRI", "abba"]);
    expect(filterRows(rows, { side: "buy" }, defs).map((r) => r.code)).toEqual(["BBRI", "abba"]);
    expect(filterRows(rows, { side: "", code: "" }, defs)).toHaveLength(4);
    expect(filterChoices(rows, defs[1])).toEqual([
      { value: "Buy", label: "Buy" },
      { value: "buyback", label: "Buyback" },
      { value: "Sell", label: "Sell" },
    ]);
  });

  it("sort numbers as numbers, stable, the last entry deciding first", () => {
    expect(sortRows(rows.slice(0, 2), [{ id: "price", desc: false }], defs).map((r) => r.price)).toEqual(["9", "10"]);
    expect(sortRows(rows.slice(0, 3), [{ id: "price", desc: true }], defs).map((r) => r.code)).toEqual(["TLKM", "BBRI", "abba"]);
    const many = [
      { code: "A", side: "Sell", price: 2 },
      { code: "B", side: "Buy", price: 1 },
      { code: "C", side: "Sell", price: 1 },
      { code: "D", side: "Buy", price: 2 },
    ];
    expect(
      sortRows(many, [{ id: "price", desc: false }, { id: "side", desc: false }], defs).map((r) => r.code),
    ).toEqual(["B", "D", "C", "A"]);
    const nested = [{ code: "X", side: "", price: 0, latestPrice: { last: 5 } }, { code: "Y", side: "", price: 0, latestPrice: { last: 3 } }];
    expect(sortRows(nested, [{ id: "last", desc: false }], defs).map((r) => r.code)).toEqual(["Y", "X"]);
  });

  it("flip a sorted column on click and never return to unsorted", () => {
    let s = nextSorting([], "price");
    expect(s).toEqual([{ id: "price", desc: false }]);
    s = nextSorting(s, "price");
    expect(s).toEqual([{ id: "price", desc: true }]);
    s = nextSorting(s, "price");
    expect(s).toEqual([{ id: "price", desc: false }]);
    expect(nextSorting(s, "code", true)).toEqual([{ id: "code", desc: true }]);
  });
});

describe("drawing", () => {
  it.each([
    [{ height: 200, rowHeight: 20, rows: 3 }, 6],
    [{ height: 200, rowHeight: 20, rows: 3, hasFooter: true }, 5],
    [{ height: 200, rowHeight: 20, rows: 3, isLoading: true }, 0],
    [{ height: 200, rowHeight: 20, rows: 20 }, 0],
    [{ height: 200, rowHeight: 20, rows: 0 }, 0],
    [{ height: 200, rowHeight: 20, rows: 0, showEmptyRow: true }, 8],
    [{ height: 200, rowHeight: 20, rows: 0, showEmptyRow: true, hasFooter: true }, 7],
  ])("empty rows for %j: %i", (options, expected) => {
    expect(emptyRowCount(options)).toBe(expected);
  });

  it.each([
    [0, 0, 10_000, { start: 0, end: 50 }],
    [0, 400, 10_000, { start: 0, end: 30 }],
    [2000, 400, 10_000, { start: 90, end: 130 }],
    [199_900, 400, 10_000, { start: 9985, end: 10_000 }],
    [0, 400, 5, { start: 0, end: 5 }],
  ])("drawn range at scroll %i, view %i of %i rows", (top, height, count, expected) => {
    expect(virtualRange(top, height, 20, count)).toEqual(expected);
  });

  it.each([
    { name: "a range drawn for the view holds while the view keeps five rows either side", drawn: { start: 90, end: 130 }, top: 2080, count: 10_000, held: true },
    { name: "it is drawn again when the view comes nearer its end", drawn: { start: 90, end: 130 }, top: 2120, count: 10_000, held: false },
    { name: "or nearer its start", drawn: { start: 90, end: 130 }, top: 1880, count: 10_000, held: false },
    { name: "a range drawn before the view's size was known is given up", drawn: { start: 0, end: 50 }, top: 0, count: 10_000, held: false },
    { name: "rows added after a range drawn to the list's end are drawn", drawn: { start: 80, end: 100 }, top: 1600, count: 120, held: false },
    { name: "a range beyond a shortened list is given up", drawn: { start: 90, end: 130 }, top: 2000, count: 120, held: false },
    { name: "a range at the list's start holds at its start", drawn: { start: 0, end: 30 }, top: 60, count: 10_000, held: true },
  ])("$name", ({ drawn, top, count, held }) => {
    const out = heldRange(drawn, top, 400, 20, count);
    expect(out === drawn).toBe(held);
    if (!held) expect(out).toEqual(virtualRange(top, 400, 20, count));
  });

  it("a steady scroll of two rows a frame draws the table again once every few frames, never leaving the view undrawn", () => {
    let drawn = heldRange(null, 0, 400, 20, 500);
    let redraws = 0;
    for (let top = 40; top <= 8000; top += 40) {
      const next = heldRange(drawn, top, 400, 20, 500);
      if (next !== drawn) redraws++;
      drawn = next;
      expect(drawn.start).toBeLessThanOrEqual(Math.floor(top / 20));
      expect(drawn.end).toBeGreaterThanOrEqual(Math.min(500, Math.floor((top + 400) / 20)));
    }
    // Every frame drew it again before: 200 frames.
    expect(redraws).toBeLessThanOrEqual(200 / 3);
  });

  it("stamp changed fields by row position and forget stamps older than 2 s", () => {
    const a = [{ p: 1, q: 2 }, { p: 3, q: 4 }];
    const b = [{ p: 1, q: 5 }, { p: 3, q: 4 }, { p: 9, q: 9 }];
    const first = stampChanges(a, b, new Map(), 1000);
    expect([...first]).toEqual([["0:q", 1000]]);
    const later = stampChanges(b, [{ p: 2, q: 5 }], first, 3000);
    expect([...later]).toEqual([["0:p", 3000]]);
  });

  it.each([
    ["the same number", 5, 5, false],
    ["another number", 5, 6, true],
    ["a number and its text", 1, "1", true],
    ["NaN twice", NaN, NaN, false],
    ["equal objects", { last: 1 }, { last: 1 }, false],
    ["objects that differ", { last: 1 }, { last: 2 }, true],
    ["a value and none", 0, undefined, true],
  ])("a field holding %s is stamped only when it changed", (_, before, after, stamped) => {
    const out = stampChanges([{ v: before }], [{ v: after }], new Map(), 10);
    expect(out.has("0:v")).toBe(stamped);
  });
});

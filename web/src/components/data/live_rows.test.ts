// @vitest-environment jsdom
// The live body draws the rows in view and a few around them between two spacers that keep the
// scroll height, and keeps each place's element.
import { expect, it } from "vitest";

import { LiveRows } from "./live_rows";

type Row = { id: number };
const settle = () => new Promise<void>((resolve) => queueMicrotask(resolve));

it("draws only the rows around the view, the spacers holding the others' height, each place keeping its element", async () => {
  const body = document.createElement("tbody");
  const live = new LiveRows<Row>(body, { rowHeight: 20 });
  live.setColumns([{ column: { id: "id", header: "Id", size: 40, cell: (r) => ({ text: String(r.id) }) } }]);
  const rows = Array.from({ length: 200 }, (_, i) => ({ id: i }));
  live.setView(0, 100);
  live.show(rows, null);
  await settle();
  const drawn = () => [...body.querySelectorAll<HTMLElement>("tr[data-row-index]")].map((tr) => Number(tr.textContent));
  const spacers = () => [...body.querySelectorAll<HTMLElement>('tr[aria-hidden="true"]')].map((tr) => (tr.style.display === "none" ? 0 : parseInt(tr.style.height)));
  expect(drawn()).toEqual(Array.from({ length: 20 }, (_, i) => i));
  expect(spacers()).toEqual([0, 180 * 20]);

  // Scrolled to row 100: rows 90 to 119 drawn, the height the same.
  live.setView(2000, 100);
  await settle();
  expect([drawn()[0], drawn().at(-1), drawn().length]).toEqual([90, 119, 30]);
  expect(spacers()).toEqual([90 * 20, 80 * 20]);
  const kept = body.querySelector('tr[data-row-index="100"]');

  // A row in front moves the others down one place: the place's element shows the row before it.
  live.show([{ id: -1 }, ...rows], null);
  await settle();
  expect(body.querySelector('tr[data-row-index="100"]')).toBe(kept);
  expect(kept?.textContent).toBe("99");
});

it.each([
  // A 340 px box of 34 px rows holds ten; the head and the rows take theirs, fillers the rest.
  { rows: 3, height: 340, fillers: 6, grown: 16 },
  { rows: 9, height: 340, fillers: 0, grown: 10 },
  { rows: 20, height: 340, fillers: 0, grown: 0 },
  // No rows: the empty text alone, no fillers; a box not laid out yet: none either.
  { rows: 0, height: 340, fillers: 0, grown: 0 },
  { rows: 3, height: 0, fillers: 0, grown: 6 },
])("fills a box of $height px under $rows rows with $fillers filler rows, $grown when it grows by 340 px", async ({ rows, height, fillers, grown }) => {
  const body = document.createElement("tbody");
  const live = new LiveRows<Row>(body, { rowHeight: 34, fillEmpty: true });
  live.setColumns([
    { column: { id: "id", header: "Id", size: 40, cell: (r) => ({ text: String(r.id) }) } },
    { column: { id: "twice", header: "Twice", size: 40, cell: (r) => ({ text: String(r.id * 2) }) } },
  ]);
  live.setView(0, height);
  live.show(Array.from({ length: rows }, (_, i) => ({ id: i })), { text: "None", width: 0 });
  await settle();
  // The fillers come last, each across every column.
  const fillersShown = () => {
    const filler = [...body.querySelectorAll<HTMLTableRowElement>("tr[data-empty-row]")];
    expect(filler.every((tr) => tr.cells[0].colSpan === 2)).toBe(true);
    expect([...body.children].slice(body.children.length - filler.length)).toEqual(filler);
    return filler.length;
  };
  expect(fillersShown()).toBe(fillers);
  live.setView(0, height + 340);
  await settle();
  expect(fillersShown()).toBe(grown);
});

it("tells the rows under the head and above the box's bottom, again only when other rows come there", async () => {
  const body = document.createElement("tbody");
  const told: string[][] = [];
  const live = new LiveRows<Row>(body, { rowHeight: 20, rowKey: (r) => String(r.id), onRowsInView: (rows) => told.push(rows.map((r) => String(r.id))) });
  live.setColumns([{ column: { id: "id", header: "Id", size: 40, cell: (r) => ({ text: String(r.id) }) } }]);
  const rows = Array.from({ length: 100 }, (_, i) => ({ id: i }));
  // 120 px: the head's 20 and five rows.
  live.setView(0, 120);
  live.show(rows, null);
  await settle();
  expect(told).toEqual([["0", "1", "2", "3", "4"]]);
  // New values of the same stocks: nothing new to tell.
  live.show(rows.map((r) => ({ ...r })), null);
  await settle();
  expect(told.length).toBe(1);
  // Scrolled down two rows, then a row in front.
  live.setView(40, 120);
  live.show([{ id: -1 }, ...rows], null);
  await settle();
  expect(told.slice(1)).toEqual([["2", "3", "4", "5", "6"], ["1", "2", "3", "4", "5"]]);
});

it("moves a row's part along with the row when the rows are ranked anew, and drops the parts of rows gone", async () => {
  type Stock = { code: string; change: number };
  const body = document.createElement("tbody");
  let told: Array<{ el: HTMLElement; code: string; key: string }> = [];
  const live = new LiveRows<Stock>(body, {
    rowHeight: 20,
    rowKey: (r) => r.code,
    onParts: (parts) => (told = parts.map((p) => ({ el: p.el, code: p.row.code, key: p.key }))),
  });
  const part = { key: (r: Stock) => r.code, render: () => null };
  live.setColumns([
    { column: { id: "code", header: "Code", size: 60, part } },
    { column: { id: "change", header: "Chg", size: 40, cell: (r) => ({ text: String(r.change) }) } },
  ]);
  const ranked = (changes: Record<string, number>) =>
    Object.entries(changes)
      .map(([code, change]) => ({ code, change }))
      .sort((a, b) => b.change - a.change);
  // Each drawn row: its part's element, the code of the row that part draws, and the row's text.
  const drawn = () =>
    [...body.querySelectorAll<HTMLTableRowElement>("tr[data-row-index]")].map((tr) => {
      const el = tr.cells[0].firstElementChild as HTMLElement;
      return { el, code: told.find((p) => p.el === el)?.code, change: tr.cells[1].textContent };
    });
  live.show(ranked({ AAAA: 3, BBBB: 2, CCCC: 1 }), null);
  await settle();
  const first = drawn();
  expect(first.map((d) => [d.code, d.change])).toEqual([["AAAA", "3"], ["BBBB", "2"], ["CCCC", "1"]]);
  const elementOf = new Map(first.map((d) => [d.code, d.el]));

  // Re-ranked, and one stock leaves while another comes in: the staying rows keep their elements.
  live.show(ranked({ AAAA: 1, BBBB: 5, DDDD: 4 }), null);
  await settle();
  const after = drawn();
  expect(after.map((d) => [d.code, d.change])).toEqual([["BBBB", "5"], ["DDDD", "4"], ["AAAA", "1"]]);
  expect(after[0].el).toBe(elementOf.get("BBBB"));
  expect(after[2].el).toBe(elementOf.get("AAAA"));
  expect(new Set(after.map((d) => d.el)).size).toBe(3);
  expect(told.map((p) => p.code).sort()).toEqual(["AAAA", "BBBB", "DDDD"]);

  // A stock listed twice: each place draws a part of its own for it.
  live.show([...ranked({ AAAA: 1 }), ...ranked({ AAAA: 1 })], null);
  await settle();
  const twice = drawn();
  expect(twice.map((d) => d.code)).toEqual(["AAAA", "AAAA"]);
  expect(twice[0].el).not.toBe(twice[1].el);
});

it("draws a row handed on again with the same values as it stands, and one with a new value anew", async () => {
  type Quote = { code: string; last: number; notation: string[] };
  const body = document.createElement("tbody");
  const live = new LiveRows<Quote>(body, { rowHeight: 20, rowKey: (r) => r.code });
  // The cell reads the row it is drawn from: a skipped draw would show a text it was not given.
  const made: Quote[] = [];
  live.setColumns([
    { column: { id: "code", header: "Code", size: 60, cell: (r) => ({ text: `${r.code} ${r.notation.join(",")}` }) } },
    { column: { id: "last", header: "Last", size: 60, cell: (r) => (made.push(r), { text: String(r.last) }) } },
  ]);
  const texts = () => [...body.querySelectorAll("tr[data-row-index]")].map((tr) => tr.textContent);
  live.show([{ code: "BBCA", last: 100, notation: ["X"] }, { code: "TLKM", last: 50, notation: [] }], null);
  await settle();
  expect(texts()).toEqual(["BBCA X100", "TLKM 50"]);
  const cases: Array<[Quote[], string[], string[]]> = [
    // New objects with the same values, their lists of notations new arrays of the same items.
    [[{ code: "BBCA", last: 100, notation: ["X"] }, { code: "TLKM", last: 50, notation: [] }], ["BBCA X100", "TLKM 50"], []],
    [[{ code: "BBCA", last: 101, notation: ["X"] }, { code: "TLKM", last: 50, notation: [] }], ["BBCA X101", "TLKM 50"], ["BBCA"]],
    [[{ code: "BBCA", last: 101, notation: ["X", "M"] }, { code: "TLKM", last: 50, notation: [] }], ["BBCA X,M101", "TLKM 50"], ["BBCA"]],
    // Places that show another row draw it, whatever its values.
    [[{ code: "TLKM", last: 50, notation: [] }, { code: "BBCA", last: 101, notation: ["X", "M"] }], ["TLKM 50", "BBCA X,M101"], ["TLKM", "BBCA"]],
  ];
  for (const [rows, shown, drawnAnew] of cases) {
    made.length = 0;
    live.show(rows, null);
    await settle();
    expect(texts()).toEqual(shown);
    expect(made.map((r) => r.code)).toEqual(drawnAnew);
  }
});

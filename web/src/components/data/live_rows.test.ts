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

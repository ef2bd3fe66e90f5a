// @vitest-environment jsdom
// What the top 50 draws against its store's rows: values, colours of rise and fall, the rank of the
// sorting chosen by a header; the code filter; rows that keep their order under the pointer while
// their values move, and a press whose button is the pressed row's after a re-rank.
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { installProvided, provide } from "../../components/widget/slot";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useTableStateStore } from "../../context/stores/table_state_store";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { waitFor } from "../../test_support/wait";
import { widgetRecord } from "../../test_support/widget_records";
import { useTop50Store } from "./top50_store";
import Top50Widget, { TOP50_LISTENER, type Top50Row } from "./top50_widget";

const core = storeTestEachTest();
const GREEN = "#00A807";
const RED = "#E0342B";
const YELLOW = "#FFD420";
const ORANGE = "#FF8C00";

const stock = (stockCode: string, last: number, prev: number, extra: Partial<Top50Row> = {}): Top50Row => ({
  stockCode,
  companyName: stockCode,
  last,
  prev,
  open: prev,
  high: Math.max(last, prev),
  low: Math.min(last, prev),
  change: last - prev,
  changePercent: prev ? ((last - prev) * 100) / prev : 0,
  val: last * 1000,
  vol: 1000,
  freq: 10,
  bidPrice: 0,
  bidQty: 0,
  offerPrice: 0,
  offerQty: 0,
  isAccellrt: false,
  notationCode: [],
  marketCap: last * 1e6,
  ...extra,
});

// The watchlist button stands in as a plain button naming its stock.
const pressed: string[] = [];
beforeEach(() => {
  pressed.length = 0;
  installProvided([
    provide("watchlist-toggle", ({ stockCode }) => (
      <button type="button" aria-label={`Add ${stockCode} to a watchlist`} onClick={() => pressed.push(stockCode)}>
        +
      </button>
    )),
  ]);
  core.handle("subscribe_stock_summary", () => true);
  core.handle("unsubscribe_stock_summary", () => null);
  core.handle("readfile_json", () => ({ sector: [] }));
  useTop50Store.setState({ top50StockData: [], sortColumn: "changePercent", desc: true });
  useTableStateStore.setState({ sorting: {}, columnFilter: {}, columnOrder: {}, columnVisibility: {} });
});
afterEach(() => {
  cleanup();
  installProvided([]);
});

const table = () => document.querySelector('[data-testid="top50"] table')!;
const bodyRows = () => [...table().querySelectorAll<HTMLTableRowElement>("tbody tr[data-row-index]")];
const header = (text: string) => [...table().querySelectorAll<HTMLElement>("thead th")].find((th) => th.firstChild?.textContent === text)!;
const rgbToHex = (rgb: string) => `#${(rgb.match(/\d+/g) ?? []).map((n) => Number(n).toString(16).padStart(2, "0").toUpperCase()).join("")}`;
const codes = () => bodyRows().map((tr) => tr.querySelector<HTMLElement>('[data-testid="top50-code"]')?.dataset.code ?? "");
/** Per drawn row, each text cell after the code: its text and colour. */
const drawn = () =>
  bodyRows().map((tr) =>
    [...tr.cells].slice(2).map((td) => {
      const el = td.firstElementChild as HTMLElement;
      return [el.textContent, el.style.color ? rgbToHex(el.style.color) : ""];
    }),
  );
/** What the store's row must show, cell by cell, as the table draws it. */
const expected = (r: Top50Row) => {
  const against = (v: number, ref: number) => (v > ref ? GREEN : v < ref ? RED : YELLOW);
  const price = (v: number) => [v ? toThousandFormat(v) : "-", against(v, r.prev)];
  return [
    price(r.last),
    [`${r.change > 0 ? "+" : ""}${toThousandFormat(r.change)}`, against(r.change, 0)],
    [`${r.changePercent > 0 ? "+" : ""}${r.changePercent.toFixed(2)}%`, against(r.changePercent, 0)],
    price(r.open),
    price(r.high),
    price(r.low),
    [toThousandFormat(r.prev), ORANGE],
    [formatNumber(r.val), against(r.change, 0)],
    [formatNumber(r.vol), against(r.change, 0)],
    [toThousandFormat(r.freq), against(r.change, 0)],
    [formatNumber(r.marketCap), ""],
  ];
};
const feed = (rows: Top50Row[]) =>
  act(async () => {
    core.emitNative(TOP50_LISTENER, rows);
    await new Promise((r) => requestAnimationFrame(r));
  });

const first = [stock("BBCA", 1050, 1000), stock("TLKM", 2900, 3000), stock("GOTO", 50, 50), stock("ASII", 0, 5000)];

it("draws the store's rows ranked by %Chg: values, rise and fall, and a button and code per row", async () => {
  render(<Top50Widget record={widgetRecord("stk-top-50-stocks")} />);
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the feed");
  await feed(first);
  await waitFor(() => bodyRows().length === 4, "the feed's rows");
  const ranked = [...first].sort((a, b) => b.changePercent - a.changePercent);
  expect(codes()).toEqual(ranked.map((r) => r.stockCode));
  expect(drawn()).toEqual(ranked.map(expected));
  expect(bodyRows().map((tr) => tr.querySelector("button")?.getAttribute("aria-label"))).toEqual(ranked.map((r) => `Add ${r.stockCode} to a watchlist`));
  expect(header("%Chg").getAttribute("aria-sort")).toBe("descending");

  // A later list re-ranks the rows and rewrites their values; each place keeps its element, but a
  // button never comes to name another stock than the one it was drawn for.
  const before = bodyRows();
  const buttons = before.map((tr) => [tr.querySelector("button")!, tr.querySelector("button")!.getAttribute("aria-label")] as const);
  const next = [stock("BBCA", 990, 1000), stock("TLKM", 3150, 3000), stock("GOTO", 52, 50), stock("ASII", 5100, 5000)];
  await feed(next);
  const reranked = [...next].sort((a, b) => b.changePercent - a.changePercent);
  await waitFor(() => codes().join() === reranked.map((r) => r.stockCode).join(), "the new ranking");
  expect(drawn()).toEqual(reranked.map(expected));
  expect(bodyRows().every((tr, i) => tr === before[i])).toBe(true);
  expect(buttons.filter(([b, label]) => b.isConnected && b.getAttribute("aria-label") !== label)).toEqual([]);
});

it.each([
  { column: "Last", sortBy: 1, desc: ["TLKM", "BBCA", "GOTO", "ASII"], asc: ["ASII", "GOTO", "BBCA", "TLKM"] },
  { column: "Code", sortBy: 14, desc: ["TLKM", "GOTO", "BBCA", "ASII"], asc: ["ASII", "BBCA", "GOTO", "TLKM"] },
  { column: "Mkt. Cap", sortBy: 14, desc: ["TLKM", "BBCA", "GOTO", "ASII"], asc: ["ASII", "GOTO", "BBCA", "TLKM"] },
])("a click on $column ranks by it, highest first, then the other way, and asks the feed in that order", async ({ column, sortBy, desc, asc }) => {
  render(<Top50Widget record={widgetRecord("stk-top-50-stocks")} />);
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the feed");
  await feed(first);
  await waitFor(() => bodyRows().length === 4, "the feed's rows");
  const asked = () => core.calls.filter((c) => c.cmd === "subscribe_stock_summary").at(-1)?.args as { sortBy: number; sortType: number };
  fireEvent.click(header(column));
  await waitFor(() => codes().join() === desc.join(), `the rows ranked by ${column}, highest first`);
  expect(header(column).getAttribute("aria-sort")).toBe("descending");
  await waitFor(() => asked().sortBy === sortBy && asked().sortType === 1, "the feed asked again");
  fireEvent.click(header(column));
  await waitFor(() => codes().join() === asc.join(), `the rows ranked by ${column}, lowest first`);
  expect(header(column).getAttribute("aria-sort")).toBe("ascending");
  expect(useTableStateStore.getState().sorting["top-50-table"]).toEqual([{ id: column === "Code" ? "stockCode" : column === "Last" ? "last" : "marketCap", desc: false }]);
  // The Action column does not sort.
  fireEvent.click(header("Action"));
  expect(header("Action").getAttribute("aria-sort")).toBeNull();
});

it("the code's filter keeps the rows whose code holds its text, the live rows that come after included", async () => {
  render(<Top50Widget record={widgetRecord("stk-top-50-stocks")} />);
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the feed");
  await feed(first);
  await waitFor(() => bodyRows().length === 4, "the feed's rows");
  fireEvent.click(document.querySelector('button[aria-label="Filter stockCode"]')!);
  fireEvent.change(document.querySelector('input[placeholder="Input Filter"]')!, { target: { value: "t" } });
  await waitFor(() => codes().join() === "GOTO,TLKM", "the filtered rows");
  await feed([...first, stock("TOWR", 700, 600)]);
  await waitFor(() => codes().join() === "TOWR,GOTO,TLKM", "the new row that passes the filter");
  fireEvent.change(document.querySelector('input[placeholder="Input Filter"]')!, { target: { value: "" } });
  await waitFor(() => bodyRows().length === 5, "every row again");
});

it("keeps the rows' order while the pointer is on them, their values still drawn, and re-ranks when it leaves", async () => {
  render(<Top50Widget record={widgetRecord("stk-top-50-stocks")} />);
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the feed");
  await feed(first);
  await waitFor(() => bodyRows().length === 4, "the feed's rows");
  const order = codes();
  const body = table().querySelector("tbody")!;
  fireEvent.pointerEnter(body);
  const flipped = [stock("BBCA", 900, 1000), stock("TLKM", 3300, 3000), stock("GOTO", 50, 50), stock("ASII", 5000, 5000)];
  await feed(flipped);
  const byCode = new Map(flipped.map((r) => [r.stockCode, r]));
  await waitFor(() => drawn()[0][0][0] === toThousandFormat(900), "the new values in the held rows");
  expect(codes()).toEqual(order);
  expect(drawn()).toEqual(order.map((c) => expected(byCode.get(c)!)));

  // A press on the first row's button while the list would re-rank: the click is that row's.
  const button = bodyRows()[0].querySelector("button")!;
  fireEvent.pointerDown(button);
  fireEvent.pointerLeave(body);
  await feed([...flipped]);
  fireEvent.pointerUp(button);
  fireEvent.click(button);
  expect(pressed).toEqual([order[0]]);

  await waitFor(() => codes().join() === ["TLKM", "GOTO", "ASII", "BBCA"].join(), "the ranking after the pointer left");
  expect(drawn()).toEqual(codes().map((c) => expected(byCode.get(c)!)));
});

it("the header's Table View hides a column and moves another, the rows drawn to match, and keeps both under the table's id", async () => {
  render(<Top50Widget record={widgetRecord("stk-top-50-stocks")} />);
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the feed");
  await feed(first);
  await waitFor(() => bodyRows().length === 4, "the feed's rows");
  fireEvent.click(document.querySelector('button[aria-label="Table View"]')!);
  const panel = document.querySelector<HTMLElement>('[role="dialog"][aria-label="Table View"]')!;
  const line = (id: string) => panel.querySelector<HTMLElement>(`[data-column="${id}"]`)!;
  // The pinned columns stay where they are.
  expect([line("action").draggable, line("stockCode").draggable, line("open").draggable]).toEqual([false, false, true]);
  fireEvent.click(line("marketCap").querySelector("input")!);
  fireEvent.dragStart(line("prev"));
  fireEvent.dragOver(line("last"));
  fireEvent.drop(line("last"));
  const heads = ["Action", "Code", "Prev", "Last", "Chg", "%Chg", "Open", "High", "Low", "Val", "Vol", "Freq"];
  await waitFor(() => [...table().querySelectorAll("thead th")].map((th) => th.firstChild?.textContent).join() === heads.join(), "the chosen columns");
  const ranked = [...first].sort((a, b) => b.changePercent - a.changePercent);
  // Each row's cells follow the heads: Prev before Last, no market cap.
  await waitFor(() => bodyRows()[0].cells.length === heads.length, "the rows' new cells");
  const moved = (r: Top50Row) => {
    const [last, chg, pct, open, high, low, prev, val, vol, freq] = expected(r);
    return [prev, last, chg, pct, open, high, low, val, vol, freq];
  };
  expect(drawn()).toEqual(ranked.map(moved));
  const kept = useTableStateStore.getState();
  expect(kept.columnVisibility["top-50-table"]).toEqual({ marketCap: false });
  expect(kept.columnOrder["top-50-table"].slice(0, 4)).toEqual(["action", "stockCode", "prev", "last"]);
  fireEvent.click(panel.querySelector('button[aria-label="Close"]')!);
  expect(document.querySelector('[role="dialog"][aria-label="Table View"]')).toBeNull();
});

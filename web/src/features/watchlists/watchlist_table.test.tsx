// @vitest-environment jsdom
// What the watchlist's table draws against the stream's rows: values, colours of rise and fall, a
// suspended stock in grey, the flash of a changed Last on that stock's row only, the places kept
// from list to list, and the mini prices asked for the stocks in view.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { ConfirmProvider } from "../../components/common/confirm";
import { FLASH_PROPERTY } from "../../components/data/flash";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import type { StockSummaryRow } from "../../context/stores/stock_summary";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import { useTableStateStore } from "../../context/stores/table_state_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { formatNumber, numbeWithPercentage, toThousandFormat } from "../../libraries/format";
import { waitFor } from "../../test_support/wait";
import { widgetRecord } from "../../test_support/widget_records";
import { useWatchlistStore } from "./watchlist_store";
import WatchlistWidget from "./watchlist_widget";

const core = storeTestEachTest();
const GREEN = "#00A807";
const RED = "#C8342A";
const YELLOW = "#FFD420";
const ORANGE = "#FF9800";
const GREY = "#8C8C8C";
const ID = "stk-watchlist-table";

type Message = Omit<StockSummaryRow, "marketCap">;

const stock = (stockCode: string, last: number, prev: number): Message => ({
  stockCode,
  companyName: stockCode,
  last,
  prev,
  open: prev + 5,
  high: Math.max(last, prev) + 10,
  low: Math.min(last, prev) - 10,
  change: last - prev,
  changePercent: ((last - prev) * 100) / prev,
  val: last * 12345,
  vol: 54321,
  freq: 1234,
  ...{ bidPrice: 0, bidQty: 0, offerPrice: 0, offerQty: 0 },
  isAccellrt: false,
  notationCode: [],
});

beforeEach(() => {
  useWatchlistStore.setState({
    watchlistNames: ["Mixed"],
    allWatchlistInst: { Mixed: ["RG.BBCA", "RG.TLKM", "RG.GOTO", "RG.ASII"] },
    selectedWatchlistNames: "Mixed",
    hasFetchedWatchlistData: true,
  });
  useSuspendStockListStore.setState({ suspendStocks: ["GOTO"] });
  useTableStateStore.setState({ sorting: {}, columnFilter: {}, columnOrder: {}, columnVisibility: {} });
  core.handle("get_watchlist_withdata", () => ({ status: 200, message: "success", data: [] }));
  core.handle("subscribe_stock_summary", (a) => (a as { listenerName: string }).listenerName);
  core.handle("unsubscribe_stock_summary", () => null);
  core.handle("get_mini_price_multi", () => ({ data: [] }));
});
afterEach(() => {
  cleanup();
  useSuspendStockListStore.setState({ suspendStocks: [] });
});

const rgbToHex = (rgb: string) => `#${(rgb.match(/\d+/g) ?? []).map((n) => Number(n).toString(16).padStart(2, "0").toUpperCase()).join("")}`;
const bodyRows = () => [...document.querySelectorAll<HTMLTableRowElement>('[data-testid="watchlist-widget"] tbody tr[data-row-index]')];
const codes = () => bodyRows().map((tr) => tr.querySelector("button")?.getAttribute("aria-label")?.replace("Remove ", "") ?? "");
/** Per drawn row, each text cell after the button and the code: its text and colour. */
const drawn = () =>
  bodyRows().map((tr) =>
    [...tr.cells].slice(2).map((td) => {
      const el = td.firstElementChild as HTMLElement;
      return [el.textContent, rgbToHex(el.style.color)];
    }),
  );
/** What a row of the stream must show in the detail view, cell by cell. */
const expected = (m: Message, suspended = false) => {
  const against = (v: number, ref: number) => (suspended ? GREY : v > ref ? GREEN : v < ref ? RED : YELLOW);
  const signed = (v: number) => (v > 0 ? `+${toThousandFormat(v)}` : toThousandFormat(v));
  return [
    [toThousandFormat(m.last), against(m.last, m.prev)],
    [signed(m.change), against(m.change, 0)],
    [numbeWithPercentage(m.changePercent, true, true, true), against(m.changePercent, 0)],
    [toThousandFormat(m.open), against(m.open, m.prev)],
    [toThousandFormat(m.high), against(m.high, m.prev)],
    [toThousandFormat(m.low), against(m.low, m.prev)],
    [toThousandFormat(m.prev), suspended ? GREY : ORANGE],
    [formatNumber(m.val), against(m.change, 0)],
    [formatNumber(m.vol), against(m.change, 0)],
    [toThousandFormat(m.freq), against(m.change, 0)],
  ];
};
const feed = (list: Message[]) =>
  act(async () => {
    core.emitNative(`watchlist-${ID}`, list);
    await new Promise((r) => requestAnimationFrame(r));
  });

it("draws the stream's rows in the chosen order with their values and colours, and flashes the Last that changed", async () => {
  // Sorted by code, which the table ranks itself.
  const record = widgetRecord(ID, { width: 1000, height: 354, item_data: { selectedWatchlistName: "Mixed", sorting: [{ id: "code", desc: false }] } });
  useWidgetStore.setState({ widgetData: [record] });
  render(
    <ConfirmProvider>
      <WatchlistWidget record={record} />
    </ConfirmProvider>,
  );
  await waitFor(() => core.calls.some((c) => c.cmd === "subscribe_stock_summary"), "the stream");
  const first = [stock("TLKM", 2900, 3000), stock("BBCA", 9100, 9000), stock("GOTO", 50, 50), stock("ASII", 5000, 5000)];
  await feed(first);
  await waitFor(() => codes().join() === "ASII,BBCA,GOTO,TLKM", "the rows by code");
  const byCode = (list: Message[]) => new Map(list.map((m) => [m.stockCode, m]));
  const shown = (list: Message[]) => codes().map((c) => expected(byCode(list).get(c)!, c === "GOTO"));
  expect(drawn()).toEqual(shown(first));
  // The first report of the rows in view asks their mini prices at once, a suspended stock's not.
  await waitFor(() => core.calls.some((c) => c.cmd === "get_mini_price_multi"), "the mini prices");
  const asked = core.calls.find((c) => c.cmd === "get_mini_price_multi")!.args as { stockCodes: string };
  expect(asked.stockCodes.split("|").sort()).toEqual(["asii", "bbca", "tlkm"]);

  const lastCell = (code: string) => bodyRows()[codes().indexOf(code)].cells[2].firstElementChild as HTMLElement;
  const flashing = () => codes().filter((c) => lastCell(c).style.getPropertyValue(FLASH_PROPERTY) !== "");
  expect(flashing()).toEqual([]);

  // BBCA falls below its close: its Last turns red and flashes; the others keep their look.
  const places = bodyRows();
  const next = [stock("TLKM", 2900, 3000), stock("BBCA", 8950, 9000), stock("GOTO", 50, 50), stock("ASII", 5000, 5000)];
  await feed(next);
  await waitFor(() => lastCell("BBCA").textContent === toThousandFormat(8950), "BBCA's new price");
  expect(drawn()).toEqual(shown(next));
  expect(flashing()).toEqual(["BBCA"]);
  expect(lastCell("BBCA").classList.contains("kp-flash")).toBe(true);
  expect(bodyRows().every((tr, i) => tr === places[i])).toBe(true);
});

it("a list opened compact and turned to detail shows the detail's columns, whatever the compact table kept", async () => {
  const hidden = { change: false, changePercent: false, open: false, high: false, low: false, prev: false, value: false, volume: false, freq: false };
  useTableStateStore.getState().setColumnVisibility("watchlist-compact", hidden);
  const record = widgetRecord(ID, { width: 405, height: 354 });
  useWidgetStore.setState({ widgetData: [record] });
  render(
    <ConfirmProvider>
      <WatchlistWidget record={record} />
    </ConfirmProvider>,
  );
  const heads = () => [...document.querySelectorAll("thead th")].map((th) => th.getAttribute("data-column")).join();
  await waitFor(() => heads() === "action,code,chart,last,chgPct", "the compact columns");
  fireEvent.click(screen.getByText("Detail"));
  await waitFor(() => heads() === "action,code,last,change,changePercent,open,high,low,prev,value,volume,freq", "the detail columns");
  expect((useWidgetStore.getState().itemData(ID) as { columnVisibility?: unknown }).columnVisibility).toBeUndefined();
});

// @vitest-environment jsdom
// What the running trade draws against its store's rows: the values, the colours of rise and fall
// and of the side, the big-trade mark; a stream batch puts its trades in front and keeps the
// elements of the rows that stay.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { toThousandFormat } from "../../libraries/format";
import { waitFor } from "../../test_support/wait";
import { widgetRecord } from "../../test_support/widget_records";
import type { TradeRow } from "./live_trade_rules";
import { useLiveTradeStore } from "./live_trade_store";
import LiveTradeWidget from "./live_trade_widget";

const core = storeTestEachTest();
const GREEN = "#00A807";
const RED = "#E0342B";
const YELLOW = "#FFD420";

const history = [
  { tradeTime: "100030", secCode: "BBCA", boardCode: "RG", price: 1025, change: 25, changepct: 2.5, volumeLot: 1200, action: "BUY", tradeNo: "3" },
  { tradeTime: "100020", secCode: "TLKM", boardCode: "RG", price: 2990, change: -10, changepct: -0.33, volumeLot: 5, action: "SELL", tradeNo: "2" },
  { tradeTime: "100010", secCode: "GOTO", boardCode: "NG", price: 50, change: 0, changepct: 0, volumeLot: 3000, action: "SELL", tradeNo: "1" },
];
const streamed = (tradeNo: string, code: string, lot: number): TradeRow => ({
  time: "100040",
  board: "RG",
  code,
  price: 1030,
  change: 30,
  changePercent: "3.00",
  lot,
  value: 1030 * lot * 100,
  buysell: "buy",
  action: "BUY",
  tradeNo,
  buyerCode: "",
  buyerType: "",
  sellerCode: "",
  sellerType: "",
});

beforeEach(() => {
  core.handle("set_live_trade_filter", () => null);
  core.handle("get_live_trade", () => ({ latestTradeDetail: history }));
  core.handle("subscribe_live_trade", () => "running-trade");
  core.handle("nats_unsubscribe", () => null);
  useLiveTradeStore.setState({ liveTradeData: [], highlightBigLot: 1000, highlightBigValue: undefined });
});
afterEach(cleanup);

const table = () => document.querySelector('[data-testid="running-trade"] table')!;
const bodyRows = () => [...table().querySelectorAll<HTMLTableRowElement>("tbody tr[data-row-index]")];
/** Each drawn row: per cell its text, colour and big-trade mark (the fill class). */
const drawn = () =>
  bodyRows().map((tr) =>
    [...tr.cells].map((td) => {
      const el = td.firstElementChild as HTMLElement;
      return [el.textContent, el.style.color ? rgbToHex(el.style.color) : "", el.className];
    }),
  );
const rgbToHex = (rgb: string) => `#${(rgb.match(/\d+/g) ?? []).map((n) => Number(n).toString(16).padStart(2, "0").toUpperCase()).join("")}`;

it("draws the store's rows: their values, rise and fall, the side's colour and the big-trade mark", async () => {
  render(<LiveTradeWidget record={widgetRecord("stk-live-trade", { height: 556 })} />);
  await waitFor(() => bodyRows().length === 3, "the history's rows");
  expect([...table().querySelectorAll("thead th")].map((th) => th.textContent)).toEqual(["Time", "Code", "Price", "%Chg", "Lot", "Val", "B/S", "Brd"]);
  expect(drawn()).toEqual([
    [["10:00:30", "", ""], ["BBCA", GREEN, ""], ["1.025", GREEN, ""], ["+2.50%", GREEN, ""], ["1.200", GREEN, "kp-fill-buy"], ["123,00M", GREEN, ""], ["buy", GREEN, ""], ["RG", "", ""]],
    [["10:00:20", "", ""], ["TLKM", RED, ""], ["2.990", RED, ""], ["-0.33%", RED, ""], ["5", RED, ""], ["1,50M", RED, ""], ["sell", RED, ""], ["RG", "", ""]],
    [["10:00:10", "", ""], ["GOTO", YELLOW, ""], ["50", YELLOW, ""], ["0.00%", YELLOW, ""], ["3.000", RED, "kp-fill-nego"], ["15,00M", RED, ""], ["sell", RED, ""], ["NG", "#FF8C00", ""]],
  ]);
  // The newest row of the loaded page stands out.
  expect(bodyRows().map((tr) => tr.classList.contains("kp-live-first"))).toEqual([true, false, false]);

  // A new threshold marks the rows again.
  act(() => useLiveTradeStore.getState().setHighlights(5, undefined));
  await waitFor(() => drawn()[1][4][2] === "kp-fill-sell", "the mark of the new threshold");
  expect(drawn().map((r) => r[4][2])).toEqual(["kp-fill-buy", "kp-fill-sell", "kp-fill-nego"]);
});

it("puts each message of a batch in front in turn, each place keeping its element and only changed cells written", async () => {
  render(<LiveTradeWidget record={widgetRecord("stk-live-trade", { height: 556 })} />);
  await waitFor(() => bodyRows().length === 3 && core.calls.some((c) => c.cmd === "subscribe_live_trade"), "the history's rows and the stream");
  const before = bodyRows();
  const written = new Set<string>();
  const watch = new MutationObserver((records) => {
    for (const r of records) {
      const td = (r.target.nodeType === Node.TEXT_NODE ? r.target.parentElement : (r.target as Element))?.closest("td");
      const tr = td?.closest("tr");
      if (td && tr) written.add(`${tr.dataset.rowIndex}:${td.cellIndex}`);
    }
  });
  watch.observe(table().querySelector("tbody")!, { subtree: true, characterData: true, childList: true, attributes: true });
  // Two messages of one frame: drawn together.
  core.emitNative("running-trade", [streamed("4", "ASII", 10)]);
  core.emitNative("running-trade", [streamed("6", "UNVR", 30), streamed("5", "ADRO", 20)]);
  await waitFor(() => bodyRows().length === 6, "the streamed trades");
  watch.disconnect();
  const store = useLiveTradeStore.getState().liveTradeData;
  expect(drawn().map((r) => [r[1][0], r[4][0]])).toEqual(store.map((r) => [r.code, toThousandFormat(r.lot)]));
  // Each message put in front in turn: the later message on top, each message's trades in their order.
  expect(drawn().map((r) => r[1][0])).toEqual(["UNVR", "ADRO", "ASII", "BBCA", "TLKM", "GOTO"]);
  expect(bodyRows().slice(0, 3).map((tr, i) => tr === before[i])).toEqual([true, true, true]);
  // The board of the first two places was RG and still is: not written; the third's was NG.
  expect([written.has("0:7"), written.has("1:7"), written.has("2:7")]).toEqual([false, false, true]);
});

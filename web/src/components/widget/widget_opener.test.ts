// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";

import { useFeatureConfig } from "../../context/stores/feature_config_store";
import type { WidgetRecord } from "../../context/workspace/widget_record";
import { useStockDetailAccordionStore } from "../../features/quotes/stock_detail_accordion_store";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { planWidgetOpen, type OpenInput, type OpenPlan } from "./widget_opener";

const USER = WIDGET_USER;

// The plans below were worked out with the rows stacked at 60.
const rec = (id: string, fields: Partial<WidgetRecord> = {}) => widgetRecord(id, { z_index: 60, ...fields });

const base = (over: Partial<OpenInput>): OpenInput => ({
  request: { id: "stk-stock-detail", origin: "menu" },
  widgetData: [],
  windowId: "main",
  widgetUserId: USER,
  canvas: { scrollLeft: 0, scrollTop: 0, width: 1200, height: 800 },
  zoom: 100,
  modalZIndexes: [],
  ...over,
});

const orderBooks = (n: number, windowId = "main") =>
  Array.from({ length: n }, (_, i) => rec(`stk-order-book-${windowId}${i}`, { window_id: windowId, position_x: i * 50 }));

type Case = [string, Partial<OpenInput>, (plan: OpenPlan) => void];

const cases: Case[] = [
  [
    "opens a catalogue widget at the centre of the view, above every open widget and modal",
    { widgetData: [rec("stk-index", { z_index: 70 })], modalZIndexes: [90] },
    (p) => {
      expect(p.kind).toBe("add");
      if (p.kind !== "add") return;
      expect(p.record).toMatchObject({
        id: "stk-stock-detail",
        label: "Stock Detail",
        width: 1150,
        height: 588,
        window_id: "main",
        user_id: USER,
        active: true,
        is_hidden: false,
        z_index: 91,
        position_x: 25,
        position_y: 106,
      });
      expect(p.record).not.toHaveProperty("show");
    },
  ],
  [
    "the first widget of an empty canvas stacks at 61",
    { request: { id: "STK-INDEX", origin: "menu" } },
    (p) => expect(p.kind === "add" && [p.record.id, p.record.z_index]).toEqual(["stk-index", 61]),
  ],
  [
    "an open widget without replace changes nothing",
    { widgetData: [rec("stk-stock-detail", { item_data: { selectedStock: "BBCA" } })], request: { id: "stk-stock-detail", data: { selectedStock: "BBCA" } } },
    (p) => expect(p.kind).toBe("none"),
  ],
  [
    "stock detail opened again from elsewhere with other data folds its sections",
    { widgetData: [rec("stk-stock-detail", { item_data: { selectedStock: "BBCA" } })], request: { id: "stk-stock-detail", data: { selectedStock: "TLKM" }, origin: "global-search" } },
    (p) => {
      const before = useStockDetailAccordionStore.getState().collapseRequestId;
      expect(p.kind === "none" && typeof p.reopened).toBe("function");
      if (p.kind === "none") p.reopened?.();
      expect(useStockDetailAccordionStore.getState().collapseRequestId).toBe(before + 1);
    },
  ],
  [
    "stock detail opened again by itself keeps its sections",
    { widgetData: [rec("stk-stock-detail", { item_data: { selectedStock: "BBCA" } })], request: { id: "stk-stock-detail", data: { selectedStock: "TLKM" }, origin: "stk-stock-detail" } },
    (p) => expect(p.kind === "none" && p.reopened).toBeUndefined(),
  ],
  [
    "replace updates in place: data, stacking above the others, same place and size",
    {
      widgetData: [
        rec("stk-buy-order", { position_x: 30, position_y: 40, width: 620, height: 600, z_index: 62, is_hidden: true }),
        rec("stk-index", { z_index: 75 }),
      ],
      request: { id: "stk-buy-order", data: { stockCode: "BBRI" }, replace: true, origin: "hotkey" },
    },
    (p) => {
      expect(p.kind).toBe("update");
      if (p.kind !== "update") return;
      expect(p.fields).toMatchObject({
        item_data: { stockCode: "BBRI" },
        z_index: 76,
        position_x: 30,
        position_y: 40,
        width: 620,
        height: 600,
        is_hidden: false,
        active: true,
      });
    },
  ],
  [
    "a hotkey opens its widget for the account store's account even when given another",
    { request: { id: "stk-sell-order", customUserId: "0099999T", replace: true, origin: "hotkey" } },
    (p) => expect(p.kind === "add" && [p.record.id, p.record.user_id]).toEqual(["stk-sell-order", USER]),
  ],
  [
    "a custom account alone is enough to go on",
    { widgetUserId: "", request: { id: "stk-index", customUserId: "0099999T" } },
    (p) => expect(p.kind).toBe("add"),
  ],
  ["nothing without any account", { widgetUserId: "", request: { id: "stk-index" } }, (p) => expect(p.kind).toBe("stop")],
  ["an id without a catalogue entry opens nothing", { request: { id: "stk-ihsg" } }, (p) => expect(p.kind).toBe("none")],
  ["nothing is added while no canvas is on screen", { canvas: null }, (p) => expect(p.kind).toBe("none")],
  [
    "an eleventh order book in one window",
    { widgetData: orderBooks(10), request: { id: "stk-order-book-NEW1234567" } },
    (p) => expect(p).toMatchObject({ kind: "toast", message: "Max active 10 order-book reached!" }),
  ],
  [
    "order books of another window do not count",
    { widgetData: [...orderBooks(9), ...orderBooks(10, "sub-1")], request: { id: "stk-order-book-NEW1234567" } },
    (p) => expect(p.kind === "add" && p.record.label).toBe("Order Book"),
  ],
  [
    "a sixth watchlist",
    { widgetData: Array.from({ length: 5 }, (_, i) => rec(`stk-watchlist-w${i}`)), request: { id: "stk-watchlist-x" } },
    (p) => expect(p).toMatchObject({ kind: "toast", message: "Max active 5 watchlist reached!" }),
  ],
  [
    "simple orders have no limit",
    { widgetData: Array.from({ length: 30 }, (_, i) => rec(`stk-simple-order-s${i}`)), request: { id: "stk-simple-order-new" } },
    (p) => expect(p.kind).toBe("add"),
  ],
  [
    "at zoom 50 on a 1000 px view a 400 px widget opens at scroll left + 800",
    { zoom: 50, canvas: { scrollLeft: 120, scrollTop: 0, width: 1000, height: 800 }, request: { id: "stk-live-trade" } },
    (p) => expect(p.kind === "add" && p.record.position_x).toBe(920),
  ],
  [
    "in the default 940 x 690 window a wider catalogue widget opens shrunk to the view, inside it",
    { canvas: { scrollLeft: 40, scrollTop: 0, width: 940, height: 600 }, request: { id: "stk-stock-detail" } },
    (p) => {
      expect(p.kind).toBe("add");
      if (p.kind !== "add") return;
      expect([p.record.width, p.record.height, p.record.position_x, p.record.position_y]).toEqual([940, 588, 40, 6]);
    },
  ],
  [
    "at zoom 50 the same widget keeps its size: the view holds twice as many canvas pixels",
    { zoom: 50, canvas: { scrollLeft: 0, scrollTop: 0, width: 940, height: 600 }, request: { id: "stk-stock-detail" } },
    (p) => expect(p.kind === "add" && [p.record.width, p.record.height]).toEqual([1150, 588]),
  ],
  [
    "a view not laid out yet limits nothing",
    { canvas: { scrollLeft: 0, scrollTop: 0, width: 0, height: 0 }, request: { id: "stk-stock-detail" } },
    (p) => expect(p.kind === "add" && [p.record.width, p.record.height]).toEqual([1150, 588]),
  ],
  [
    "a size the request's data asks for is kept, even past the view",
    { canvas: { scrollLeft: 0, scrollTop: 0, width: 940, height: 600 }, request: { id: "stk-matrix-order-book", data: { size: { x: 3, y: 2 }, data: [] }, replace: true } },
    (p) => expect(p.kind === "add" && [p.record.width, p.record.height, p.record.position_x]).toEqual([1134, 716, 0]),
  ],
  [
    "a second widget near the first moves 25 px right and down",
    {
      canvas: { scrollLeft: 0, scrollTop: 0, width: 1000, height: 800 },
      widgetData: [rec("stk-order-book-a", { position_x: 310, position_y: 214 })],
      request: { id: "stk-order-book-b" },
    },
    (p) => expect(p.kind === "add" && [p.record.position_x, p.record.position_y]).toEqual([335, 239]),
  ],
  [
    "a widget at x 0 is never shifted",
    {
      canvas: { scrollLeft: 0, scrollTop: 0, width: 300, height: 800 },
      widgetData: [rec("stk-order-book-a", { position_x: 0, position_y: 214 })],
      request: { id: "stk-order-book-b" },
    },
    (p) => expect(p.kind === "add" && [p.record.position_x, p.record.position_y]).toEqual([0, 214]),
  ],
  [
    "the matrix order book is sized by its grid",
    { request: { id: "stk-matrix-order-book", data: { size: { x: 3, y: 2 }, data: [] }, replace: true } },
    (p) => expect(p.kind === "add" && [p.record.width, p.record.height]).toEqual([1134, 716]),
  ],
  [
    "a matrix that grows past the view is centred again",
    {
      canvas: { scrollLeft: 0, scrollTop: 0, width: 1200, height: 800 },
      widgetData: [rec("stk-matrix-order-book", { position_x: 500, position_y: 10, width: 756, height: 716 })],
      request: { id: "stk-matrix-order-book", data: { size: { x: 3, y: 2 } }, replace: true },
    },
    (p) => expect(p.kind === "update" && [p.fields.position_x, p.fields.position_y, p.fields.width]).toEqual([33, 10, 1134]),
  ],
];

describe("planWidgetOpen", () => {
  beforeEach(() => useFeatureConfig.setState({ data: [{ feature: "FAST_ORDER", config: true }] }));
  it.each(cases)("%s", (_name, input, check) => check(planWidgetOpen(base(input))));

  it("refuses fast order while the back end switches it off, and opens it once switched on", () => {
    const fast = base({ request: { id: "stk-fast-order" } });
    expect(planWidgetOpen(fast).kind).toBe("add");
    useFeatureConfig.setState({ data: [{ feature: "FAST_ORDER", config: false }] });
    expect(planWidgetOpen(fast)).toMatchObject({ kind: "toast", message: "Fast Order currently disabled!" });
  });
});

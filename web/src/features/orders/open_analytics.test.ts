// @vitest-environment jsdom
// The kinds' own events of a new widget: sent once when it is created, never when an open one is
// brought back, with the entry point read from where it was opened.
import { beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { setCanvasElement, updateActiveWidget } from "../../components/widget/widget_opener";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { WIDGET_USER } from "../../test_support/widget_records";

// The analytics client itself is the stand-in, so every caller's events are seen whenever it was loaded.
const tracked = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("mixpanel-browser", () => ({
  default: {
    init: () => ({ register: () => undefined, track: (event: string, props: unknown) => tracked.push([event, props]) }),
  },
}));

fakeCoreEachTest();

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  useAccountStore.setState({ widgetUserId: WIDGET_USER });
  useWidgetStore.setState({ widgetData: [] });
  useFeatureConfig.setState({ data: [{ feature: "FAST_ORDER", config: true }] });
  const canvas = document.createElement("div");
  setCanvasElement(() => canvas);
});

const opened = (event: string) => tracked.filter(([name]) => name === event).map(([, props]) => props);

describe("the opened events of the kinds", () => {
  it.each([
    ["stk-buy-order", "stk-stock-detail", "order_entry_started", "Stock_Detail_Buy_Button"],
    ["stk-buy-order", "hotkey", "order_entry_started", "Hotkey"],
    ["stk-buy-order", "global-search", "order_entry_started", "Other"],
    ["stk-sell-order", "stk-portfolio", "sell_order_opened", "Portfolio_List"],
    ["stk-sell-order", "menu", "sell_order_opened", "Menu_Order_Sell_Order"],
  ])("%s opened from %s sends %s with %s", (id, origin, event, entry) => {
    updateActiveWidget({ id, origin, data: { stockCode: "BBCA" } });
    expect(opened(event)).toEqual([{ "Entry Point": entry, "Stock Symbol": "BBCA" }]);
    updateActiveWidget({ id, origin, data: { stockCode: "TLKM" }, replace: true });
    expect(opened(event)).toHaveLength(1);
  });

  it.each([
    ["menu", "Menu_Quote_Order_Book"],
    ["stk-order-book-a1b2c3d4e5", "Order_Book_Plus_Button"],
    ["stk-watchlist-x9y8z7w6v5", "Watchlist"],
    ["stk-stock-detail", "Other"],
  ])("a new order book opened from %s says %s", (origin, entry) => {
    updateActiveWidget({ id: "stk-order-book-q1w2e3r4t5", origin });
    expect(opened("order_book_opened")).toEqual([{ "Entry Point": entry }]);
  });

  it("a fast order tells whether its stock may be bought on margin; a refused one sends nothing", async () => {
    useStockInit.getState().setStockInit([{ stockcode: "BBCA", stockname: "Bank Central Asia", is_margin: 1 } as never]);
    updateActiveWidget({ id: "stk-fast-order", origin: "menu", data: { stockCode: "BBCA" } });
    await vi.waitFor(() => expect(opened("fast_order_opened")).toEqual([{ "Entry Point": "Menu_Order_Fast_Order", "Stock Symbol": "BBCA", "Is Margin": true }]));
    useWidgetStore.setState({ widgetData: [] });
    useFeatureConfig.setState({ data: [{ feature: "FAST_ORDER", config: false }] });
    updateActiveWidget({ id: "stk-fast-order", origin: "hotkey" });
    await import("../../context/stores/stock_init_store");
    await new Promise((r) => setTimeout(r, 0));
    expect(opened("fast_order_opened")).toHaveLength(1);
  });
});

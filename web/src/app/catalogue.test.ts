// The composed catalogue: every feature's kinds in their menus, in the menus' order, with the
// keys, instance limits, maximise buttons, Settings items and analytics names they declare.
import { describe, expect, it } from "vitest";

import { MAXIMISABLE_WIDGETS, MULTI_INSTANCE_WIDGETS, SETTINGS_MENU, WIDGET_HOTKEYS, WIDGET_KINDS, widgetItems } from "../components/widget/catalogue";
import { widgetKind as analyticsName } from "../components/widget/widget_lock";

describe("the page's catalogue", () => {
  it("puts every kind in its menu, in order", () => {
    expect(widgetItems.map((g) => [g.id, g.submenu.map((e) => e.id)])).toEqual([
    ["menu-stk-quote", ["stk-live-trade", "stk-stock-detail", "stk-order-book", "stk-matrix-order-book", "stk-top-50-stocks", "stk-watchlist", "stk-papan-khusus", "stk-index"]],
    ["menu-stk-account", ["stk-portfolio", "stk-rdn-history", "stk-online-cash-withdrawal", "stk-linked-devices", "stk-personal-data", "stk-account-statement", "stk-transaction-history", "stk-stock-movement"]],
    ["menu-stk-order", ["stk-simple-order", "stk-buy-order", "stk-sell-order", "stk-amend-order", "stk-withdraw-order", "stk-fast-order", "stk-order-list", "stk-trade-list"]],
    ["menu-stk-analysis", ["stk-financial-highlights", "stk-financial-ratio", "stk-company-detail", "stk-technical-analysis", "stk-broker-analysis", "stk-half-day-recap", "stk-foreign-domestic-activity", "stk-top-stock", "stk-stock-heatmap"]],
    ["menu-stk-calendar", ["stk-calendar"]],
    ["menu-stk-kovra-ideas", ["stk-ideas"]],
    ["menu-stk-ipo", ["stk-ipo"]],
    ["menu-mtl-product", ["mtl-all-mutual-funds", "mtl-product-detail", "mtl-favorite", "mtl-comparison"]],
    ["menu-mtl-recommendation", ["mtl-invesment-ideas", "mtl-mutual-funds-recommendation", "mtl-mutual-funds-based-on-risk-profile"]],
    ["menu-mtl-account", ["mtl-portfolio", "mtl-portfolio-detail", "mtl-update-risk-profile"]],
    ["menu-mtl-order", ["mtl-buy-order", "mtl-sell-order", "mtl-switching-order", "mtl-order-list", "mtl-order-history"]],
    ["menu-mtl-analysis", ["mtl-invesment-simulation"]],
    ["menu-debug", ["stk-debug-orderbook-subscription"]],
    ["menu-settings", ["stk-setting-change-password", "stk-setting-reset-pin", "separator", "stk-setting-budget", "stk-notifications", "stk-help", "stk-about"]],
    ]);
  });

  it("takes keys, limits and maximise buttons from the kinds", () => {
    expect(WIDGET_HOTKEYS).toEqual([["mod+p", "stk-portfolio"], ["f2", "stk-buy-order"], ["f4", "stk-sell-order"], ["mod+a", "stk-amend-order"], ["mod+w", "stk-withdraw-order"], ["mod+o", "stk-order-list"]]);
    expect(MULTI_INSTANCE_WIDGETS).toEqual([{"id": "stk-order-book", "limit": 10}, {"id": "stk-watchlist", "limit": 5}, {"id": "stk-simple-order", "limit": null}]);
    expect([...MAXIMISABLE_WIDGETS]).toEqual(["stk-stock-detail", "stk-top-50-stocks", "stk-papan-khusus", "stk-portfolio", "stk-order-list", "stk-trade-list", "stk-stock-heatmap", "stk-ipo"]);
  });

  it("orders the Settings menu's items by rank", () => {
    expect(SETTINGS_MENU).toEqual({
      before: [
        ["stk-personal-data", "Profile"],
        ["stk-online-cash-withdrawal", "Online Cash Withdrawal"],
        ["stk-linked-devices", "Perangkat Terhubung"],
      ],
      after: [
        ["stk-help", "Help"],
        ["stk-about", "What's New"],
      ],
    });
  });

  it.each([
    ["stk-buy-order", "Buy_Order"],
    ["stk-sell-order", "Sell_Order"],
    ["stk-amend-order", "Amend_Order"],
    ["stk-withdraw-order", "Withdraw_Order"],
    ["stk-fast-order", "Fast_Order"],
    ["stk-simple-order-Ab3dE6gH9j", "Simple_Order"],
    ["STK-BUY-ORDER", "Buy_Order"],
    ["stk-order-list", "Other"],
    ["mtl-buy-order", "Other"],
  ])("names %s %s in the widget lock's events", (id, name) => expect(analyticsName(id)).toBe(name));

  it("gives every kind one declaration", () => {
    const ids = WIDGET_KINDS.map((k) => k.entry.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toHaveLength(64);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";

import { useAccountStore } from "../../context/auth/auth_stores";
import type { WidgetRecord } from "../../context/workspace/widget_record";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import { ActiveMenuList, moveInOrder, stripLabel, stripOrder } from "./active_menu_list";

const rec = (id: string, label: string, fields: Partial<WidgetRecord> = {}) => widgetRecord(id, { label, ...fields });

fakeCoreEachTest();
beforeEach(() => {
  useAccountStore.setState({ widgetUserId: "0012345T" });
});
afterEach(() => cleanup());

describe("strip of open widgets", () => {
  it.each([
    [[], ["a", "b"], ["a", "b"]],
    [["b", "a"], ["a", "b", "c"], ["b", "a", "c"]],
    [["c", "b", "a"], ["a", "c"], ["c", "a"]],
  ])("keeps the user's order %j over the open %j", (order, open, expected) => {
    expect(stripOrder(order, open)).toEqual(expected);
  });

  it.each([
    [["a", "b", "c"], "c", "a", ["c", "a", "b"]],
    [["a", "b", "c"], "a", "c", ["b", "c", "a"]],
    [["a", "b", "c"], "b", "b", ["a", "b", "c"]],
    [["a", "b", "c"], "x", "a", ["a", "b", "c"]],
  ])("moves in %j: %s onto %s", (order, moved, target, expected) => {
    expect(moveInOrder(order, moved, target)).toEqual(expected);
  });

  it("a tab dragged onto another takes its place; a widget opened later joins at the end", () => {
    useWidgetStore.setState({ widgetData: [rec("stk-index", "Index"), rec("stk-calendar", "Calendar"), rec("stk-ipo", "e-IPO")] });
    render(
      <MemoryRouter initialEntries={["/stock"]}>
        <ActiveMenuList windowId="main" />
      </MemoryRouter>,
    );
    const tabs = () => screen.getAllByRole("tab").map((t) => t.getAttribute("data-widget-id"));
    const tab = (id: string) => screen.getAllByRole("tab").find((t) => t.getAttribute("data-widget-id") === id)!;
    fireEvent.dragStart(tab("stk-ipo"));
    fireEvent.dragOver(tab("stk-index"));
    fireEvent.drop(tab("stk-index"));
    expect(tabs()).toEqual(["stk-ipo", "stk-index", "stk-calendar"]);
    // The store's own order is untouched.
    expect(useWidgetStore.getState().widgetData.map((r) => r.id)).toEqual(["stk-index", "stk-calendar", "stk-ipo"]);
    act(() => useWidgetStore.setState((s) => ({ widgetData: [...s.widgetData, rec("stk-heatmap", "Heatmap")] })));
    expect(tabs()).toEqual(["stk-ipo", "stk-index", "stk-calendar", "stk-heatmap"]);
  });

  it.each([
    [rec("stk-order-book-abc", "Order Book", { item_data: { stockCode: "BBCA" } }), "Order Book - BBCA"],
    [rec("stk-simple-order-abc", "Simple Order", { item_data: { stockCode: "TLKM" } }), "Simple Order - TLKM"],
    [rec("stk-matrix-order-book", "Matrix Order Book", { item_data: { stockCode: "BBCA" } }), "Matrix Order Book"],
    [rec("stk-watchlist-abc", "Watchlist", { item_data: { selectedWatchlistName: "Banks" } }), "Watchlist - Banks"],
    [rec("stk-stock-detail", "Stock Detail", { item_data: { stockCode: "BBCA" } }), "Stock Detail"],
  ])("labels %#", (r, text) => expect(stripLabel(r)).toBe(text));

  it("lists this window's stock widgets; Clear all and mod+l leave other windows alone", () => {
    useWidgetStore.setState({
      widgetData: [
        rec("stk-index", "Index"),
        rec("mtl-portfolio", "Portfolio", { user_id: "0012345F" }),
        rec("stk-ipo", "e-IPO", { window_id: "sub-1" }),
        rec("stk-calendar", "Calendar"),
      ],
    });
    render(
      <MemoryRouter initialEntries={["/stock"]}>
        <ActiveMenuList windowId="main" />
      </MemoryRouter>,
    );
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["⠇Index✕", "⠇Calendar✕"]);
    fireEvent.click(screen.getByLabelText("Close Index"));
    expect(useWidgetStore.getState().widgetData.map((r) => r.id)).toEqual(["mtl-portfolio", "stk-ipo", "stk-calendar"]);
    fireEvent.keyDown(document.body, { key: "l", code: "KeyL", ctrlKey: true });
    expect(useWidgetStore.getState().widgetData.map((r) => r.id)).toEqual(["mtl-portfolio", "stk-ipo"]);
  });
});

// @vitest-environment jsdom
// Two copies of the store on one broadcast channel stand for the store of two windows.
import { beforeEach, describe, expect, it, vi } from "vitest";

import { settle, waitFor } from "../../test_support/wait";
import { widgetRecord as rec } from "../../test_support/widget_records";
import { createUiStore } from "./ui_store";
import type { WidgetRecord } from "./widget_record";
import { createWidgetStore, type WidgetStoreDeps } from "./widget_store";
import type { WidgetTable } from "./widget_table";

let channel = 0;
function fixture() {
  const table = { save: vi.fn(), remove: vi.fn(), removeByUser: vi.fn(), removePinRequired: vi.fn(), load: vi.fn() };
  const layouts: WidgetRecord[][] = [];
  const events: Array<[string, unknown]> = [];
  const ui = createUiStore(`test-${channel}`, false);
  const deps: WidgetStoreDeps = {
    table: table as unknown as WidgetTable,
    onStockLayout: (l) => layouts.push(l),
    widgetUserId: () => "0012345T",
    ui,
    emit: (e, p) => events.push([e, p]),
  };
  const name = `widget-test-${++channel}`;
  return { table, layouts, events, ui, deps, make: () => createWidgetStore(deps, name) };
}

beforeEach(() => localStorage.clear());

describe("widget store", () => {
  it("moves, resizes and restacks a stock widget; a new stacking order alone is not saved", () => {
    const f = fixture();
    const s = f.make();
    s.getState().addWidget(rec("stk-index"));
    expect(f.layouts).toHaveLength(1);

    s.getState().updatePosition(-30, 40, "stk-index");
    s.getState().updateSize(300, 200, "stk-index");
    expect(s.getState().widgetData[0]).toMatchObject({ position_x: 0, position_y: 40, height: 300, width: 200 });
    expect(f.layouts).toHaveLength(3);

    s.getState().updateWidget("stk-index", { z_index: 70 });
    s.getState().updateZIndex("stk-index", 71);
    s.getState().updateZIndex("stk-index", 71);
    expect(s.getState().widgetData[0].z_index).toBe(71);
    expect(f.layouts).toHaveLength(3);

    s.getState().updateWidget("stk-index", { z_index: 72, position_x: 5 });
    expect(f.layouts).toHaveLength(4);
    expect(f.layouts[3][0]).toMatchObject({ z_index: 72, position_x: 5 });
  });

  it("writes fund widgets to the table and keeps them out of the workspace", () => {
    const f = fixture();
    const s = f.make();
    const fund = rec("mtl-portfolio", { user_id: "0012345F" });
    s.getState().addWidget(fund);
    s.getState().updatePosition(10, 20, "mtl-portfolio");
    s.getState().updateZIndex("mtl-portfolio", 90);
    expect(f.table.save).toHaveBeenCalledTimes(3);
    expect(f.table.save.mock.calls[2][0]).toMatchObject({ position_x: 10, z_index: 90 });
    s.getState().removeWidget("mtl-portfolio", "main");
    expect(f.table.remove).toHaveBeenCalledWith("mtl-portfolio", "main", "0012345F");
    expect(f.layouts).toHaveLength(0);
  });

  it("closing the focused widget focuses the top-most visible one left of its family in that window", () => {
    const f = fixture();
    const s = f.make();
    s.getState().setWidgetData([
      rec("mtl-portfolio", { z_index: 65 }),
      rec("mtl-order-list", { z_index: 70 }),
      rec("mtl-buy-order", { z_index: 80, is_hidden: true }),
      rec("mtl-comparison", { z_index: 99, window_id: "sub-1" }),
      rec("stk-index", { z_index: 120 }),
    ]);
    s.getState().removeWidget("mtl-order-list", "main");
    expect(f.ui.getState().activeTab.mutual).toBe("mtl-portfolio");
    expect(f.events).toEqual([["focusWidget", { id: "mtl-portfolio" }]]);
    s.getState().removeWidget("not-there", "main");
    expect(s.getState().widgetData).toHaveLength(4);
  });

  it("clear all in a sub window leaves the widgets of main, in the store and in the workspace", () => {
    const f = fixture();
    const s = f.make();
    s.getState().setWidgetData([rec("stk-index"), rec("stk-watchlist-a", { window_id: "sub-1" }), rec("stk-ipo", { window_id: "sub-1", user_id: "0099999T" })]);
    s.getState().removeAllWidgets("sub-1", "0012345T");
    expect(s.getState().widgetData.map((r) => r.id)).toEqual(["stk-index", "stk-ipo"]);
    expect(f.layouts.map((l) => l.map((r) => r.id))).toEqual([["stk-index", "stk-ipo"]]);
  });

  it("keeps item data that is JSON text and wraps other text", () => {
    const f = fixture();
    const s = f.make();
    s.getState().setWidgetData([rec("stk-index")]);
    s.getState().updateItemData('{"a":1}', "stk-index");
    expect(s.getState().itemData("stk-index")).toBe('{"a":1}');
    s.getState().updateItemData("plain", "stk-index");
    expect(s.getState().itemData("stk-index")).toBe('"plain"');
  });

  it("a widget opened in a sub window reaches the store of main, and a newcomer takes the list over", async () => {
    const f = fixture();
    const main = f.make();
    await settle(150);
    const sub = f.make();
    await settle(150);
    sub.getState().addWidget(rec("stk-order-book-abc", { window_id: "sub-1" }));
    await waitFor(() => main.getState().widgetData.length === 1, "main to hear the sub window");
    expect(main.getState().listWidgets("sub-1", "0012345T")[0].id).toBe("stk-order-book-abc");
    expect(main.getState().listWidgets("main", "0012345T")).toEqual([]);

    main.getState().updatePosition(40, 50, "stk-order-book-abc");
    await waitFor(() => sub.getState().widgetData[0]?.position_x === 40, "the sub window to hear main");

    const third = f.make();
    await waitFor(() => third.getState().widgetData.length === 1, "a new window to take the list");
  });
});

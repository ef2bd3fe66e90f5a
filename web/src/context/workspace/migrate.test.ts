// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";

import { useDBPoolStore } from "../stores/db_pool_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { storedWidgetRow } from "../../test_support/widget_records";
import { migrateWorkspace, reopenWidgetWindows, useWorkspaceStore } from "./workspace";

const core = fakeCoreEachTest();
beforeEach(() => {
  localStorage.clear();
  useDBPoolStore.setState({ DBConnectionPool: null });
  core.handle("get_db_url", () => "sqlite:test.db");
  core.handle("plugin:sql|load", () => "sqlite:test.db");
  core.handle("plugin:sql|execute", () => [1, 0]);
  useWorkspaceStore.setState({ workspaceData: [] });
});

describe("migration of stored stock widgets", () => {
  it("makes them the user's active workspace and deletes this window's rows, with bound values", async () => {
    core.handle("plugin:sql|select", () => [storedWidgetRow("stk-order-book-abc", { position_y: "x", item_data: '{"stockCode":"BBCA"}' })]);
    await migrateWorkspace("budi", "0012345T");
    const [w] = useWorkspaceStore.getState().workspaceData;
    expect(w).toMatchObject({ id: "migrated-workspace", workspace_name: "Default Workspace", saved: false, user_id: "budi", active: true });
    expect(w.widget_layout[0]).toMatchObject({ id: "stk-order-book-abc", active: true, position_x: 12, position_y: 0, item_data: { stockCode: "BBCA" } });
    const del = core.calls.find((c) => c.cmd === "plugin:sql|execute")!;
    expect(del.args).toMatchObject({ query: "DELETE FROM widgets WHERE window_id = $1 AND user_id = $2", values: ["main", "0012345T"] });
  });

  it("does nothing without stored stock widgets", async () => {
    core.handle("plugin:sql|select", () => []);
    await migrateWorkspace("budi", "0012345T");
    expect(useWorkspaceStore.getState().workspaceData).toEqual([]);
    expect(core.calls.some((c) => c.cmd === "plugin:sql|execute")).toBe(false);
  });

  it("reopens, not full screen, the other windows that kept widgets of the account", async () => {
    core.handle("plugin:sql|select", (args) => {
      expect(args).toMatchObject({ query: "SELECT DISTINCT window_id FROM widgets WHERE user_id = $1", values: ["0012345T"] });
      return [{ window_id: "main" }, { window_id: "sub-1" }, { window_id: "sub-3" }];
    });
    core.handle("is_dev", () => false);
    core.handle("plugin:webview|create_webview_window", () => null);
    expect(await reopenWidgetWindows("0012345T")).toEqual(["sub-1", "sub-3"]);
    const made = core.calls.filter((c) => c.cmd === "plugin:webview|create_webview_window").map((c) => c.args);
    expect(made).toMatchObject([
      { options: { label: "sub-1", maximized: false, title: "Kovra Plus Desktop  - sub-1" } },
      { options: { label: "sub-3", maximized: false } },
    ]);
  });
});

// @vitest-environment jsdom
// The workspaces at a sign-in after a fresh start: the window holds no tokens yet while the
// sign-in's own work runs.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { signInLoads, useAuthStore } from "../auth/auth_store";
import { useLoginStore } from "../auth/auth_stores";
import { resetAuthStores, userToken } from "../auth/test_tokens";
import { useDBPoolStore } from "../stores/db_pool_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { storedWidgetRow, WIDGET_USER } from "../../test_support/widget_records";
import { useWidgetStore } from "./widget_store";
import { registerWorkspaceSessionTasks, useWorkspaceStore } from "./workspace";
import { workspaceActions } from "./workspace_actions";
import { workspaceCalls } from "./workspace_calls";
import type { Workspace } from "./workspace_store";

const core = fakeCoreEachTest();
const ACCOUNT = WIDGET_USER;
const workspace = (id: string, user_id: string): Workspace => ({
  id,
  widget_layout: [],
  workspace_name: id,
  saved: true,
  user_id,
  active: false,
});

let unregister = () => undefined as void;
beforeEach(async () => {
  localStorage.clear();
  await resetAuthStores();
  useDBPoolStore.setState({ DBConnectionPool: null });
  core.handle("get_db_url", () => "sqlite:test.db");
  core.handle("plugin:sql|load", () => "sqlite:test.db");
  core.handle("plugin:sql|execute", () => [1, 0]);
  core.handle("plugin:sql|select", (args) => {
    const query = String((args as { query?: unknown }).query);
    if (query.startsWith("SELECT * FROM widgets WHERE user_id = $1 AND instr")) return [storedWidgetRow("stk-order-book-abc")];
    if (query.startsWith("SELECT DISTINCT window_id FROM widgets")) return [{ window_id: "main" }, { window_id: "sub-1" }];
    return [];
  });
  core.handle("get_app_access_token", () => "app");
  core.handle("get_user_access_token", () => userToken({ list_acc: ["0012345B", ACCOUNT] }));
  core.handle("get_user_refresh_token", () => "refresh");
  core.handle("is_dev", () => false);
  core.handle("plugin:webview|create_webview_window", () => null);
  core.handle("login", () => ({ status: 200, message: "ok", data: { device_status: "TRUSTED", list_acc: ["0012345B", ACCOUNT] } }));
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  unregister = registerWorkspaceSessionTasks();
});
afterEach(() => {
  unregister();
  vi.restoreAllMocks();
});

// What the sign-in form does: the name is kept as the last user id, remembered or not.
async function signIn(name: string, remember: boolean) {
  useLoginStore.getState().setUsername(remember ? name : "");
  useLoginStore.getState().setUserId(name);
  expect(useAuthStore.getState().userAccessToken).toBe("");
  await useAuthStore.getState().login(name, "secret");
  await Promise.all([...signInLoads.values()].map((load) => load().catch(() => undefined)));
}

// What the stock screen does when it opens after the sign-in form moved on to it.
const openStockScreen = () =>
  workspaceActions({
    ws: useWorkspaceStore,
    widgets: useWidgetStore,
    windowId: () => "main",
    widgetUserId: () => ACCOUNT,
    pathname: () => "/stock",
    navigate: () => undefined,
    emit: () => undefined,
    toast: { error: () => undefined, success: () => undefined },
    capture: async () => "data:image/png;base64,AAAA",
    calls: workspaceCalls,
    sleep: async () => undefined,
  }).openStockScreen();

describe("workspaces at sign-in", () => {
  it.each([
    ["stored widgets of an older version", [storedWidgetRow("stk-order-book-abc")], ["stk-order-book-abc"]],
    ["none", [], ["stk-live-trade", "stk-index", "stk-watchlist", "stk-top-50-stocks"]],
  ])("are settled before the stock screen opens, however late the migration answers (%s)", async (_, stored, canvas) => {
    useWorkspaceStore.setState({ workspaceData: [] });
    let answer = () => undefined as void;
    const migrationRead = new Promise((resolve) => (answer = () => resolve(stored)));
    core.handle("plugin:sql|select", (args) => {
      const query = String((args as { query?: unknown }).query);
      return query.startsWith("SELECT * FROM widgets WHERE user_id = $1 AND instr") ? migrationRead : [];
    });
    // The tab strip of a stock screen without tabs sends the page to the workspace page.
    let onArrival: string[] = [];
    const opened = signIn("budi", true).then(() => {
      onArrival = useWorkspaceStore.getState().workspaces().map((w) => w.workspace_name);
      openStockScreen();
    });
    await vi.waitFor(() => expect(core.calls.some((c) => String((c.args as { query?: unknown })?.query).includes("instr(id, 'stk')"))).toBe(true));
    answer();
    await opened;
    expect(onArrival).toEqual(["Default Workspace"]);
    // One tab, on the canvas: the stock screen neither finds none nor makes one beside the migrated.
    const tabs = useWorkspaceStore.getState().workspaces();
    expect(tabs.map((w) => [w.workspace_name, w.active])).toEqual([["Default Workspace", true]]);
    expect(useWidgetStore.getState().widgetData.map((r) => r.id)).toEqual(canvas);
  });

  it("after a fresh start migrate the account's stored widgets and reopen its other windows", async () => {
    useWorkspaceStore.setState({ workspaceData: [] });
    await signIn("budi", true);
    await vi.waitFor(() => expect(useWorkspaceStore.getState().workspaceData.map((w) => w.id)).toEqual(["migrated-workspace"]));
    expect(useWorkspaceStore.getState().workspaceData[0].user_id).toBe("budi");
    const opened = core.calls.filter((c) => c.cmd === "plugin:webview|create_webview_window").map((c) => c.args);
    expect(opened).toMatchObject([{ options: { label: "sub-1", maximized: false } }]);
  });

  it.each([true, false])("belong to the login name whether it is remembered (%s)", async (remember) => {
    useWorkspaceStore.setState({ workspaceData: [workspace("mine", "budi"), workspace("theirs", "sari")] });
    await signIn("budi", remember);
    await vi.waitFor(() => expect(useWorkspaceStore.getState().workspaces().map((w) => w.id)).toEqual(["mine", "migrated-workspace"]));
  });

  it("kept by an older version under no user name become the signing-in user's", async () => {
    useWorkspaceStore.setState({ workspaceData: [workspace("unowned", ""), workspace("theirs", "sari")] });
    await signIn("budi", false);
    await vi.waitFor(() => expect(useWorkspaceStore.getState().workspaces().map((w) => w.id)).toContain("unowned"));
    const users = Object.fromEntries(useWorkspaceStore.getState().workspaceData.map((w) => [w.id, w.user_id]));
    expect(users).toMatchObject({ unowned: "budi", theirs: "sari" });
  });
});

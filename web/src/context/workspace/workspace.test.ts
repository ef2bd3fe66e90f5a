// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

import { widgetRecord as rec } from "../../test_support/widget_records";
import { createUiStore } from "./ui_store";
import { createWidgetStore } from "./widget_store";
import { workspaceActions, type TabDeps } from "./workspace_actions";
import { DEFAULT_WORKSPACE_NAME, TEXT } from "./workspace_names";
import type { WorkspaceCalls } from "./workspace_calls";
import { createWorkspaceStore, MAX_WORKSPACES, type Template } from "./workspace_store";

type Answer = (args: Record<string, unknown> | undefined) => unknown;

let n = 0;
/** One window: its workspace and widget stores, the tab actions, and what they said and asked. */
function windowFixture(names = { ws: `ws-test-${++n}`, widgets: `widgets-test-${n}` }) {
  const later: Array<() => void> = [];
  const toasts: string[] = [];
  const calls: Array<[string, unknown]> = [];
  const events: Array<[string, unknown]> = [];
  const answers = new Map<string, Answer>();
  const paths: string[] = [];
  let capture: () => Promise<string> = async () => "data:image/png;base64,AAAA";
  let sleep: () => Promise<void> = async () => undefined;
  const ui = createUiStore(names.ws, false);
  const invoke = async <T,>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
    calls.push([cmd, args]);
    const answer = answers.get(cmd);
    if (!answer) throw `Command ${cmd} not found`;
    return (await answer(args)) as T;
  };
  const workspaceCalls: WorkspaceCalls = {
    getWorkspace: () => invoke("get_workspace"),
    getWorkspaceTemplate: () => invoke("get_workspace_template"),
    saveWorkspace: (workspace) => invoke("save_workspace", { workspace }),
    deleteWorkspace: (id) => invoke("delete_workspace", { id }),
    fetchUrlAsBase64: (url) => invoke("fetch_url_as_base64", { url }),
  };
  let ws: ReturnType<typeof createWorkspaceStore>;
  const widgets = createWidgetStore(
    {
      table: { save() {}, remove() {}, removeByUser() {}, removePinRequired() {}, load: async () => [] },
      onStockLayout: (list) => {
        const id = ws.getState().activeWorkspaceId();
        if (id) void ws.getState().updateWorkspace(list, id);
      },
      widgetUserId: () => "0012345T",
      ui,
      emit: () => undefined,
    },
    names.widgets,
  );
  ws = createWorkspaceStore(
    {
      user: () => "budi",
      firstTradingAccount: () => "0012345T",
      setCanvas: (list) => widgets.getState().setWidgetData(list),
      capture: () => capture(),
      calls: workspaceCalls,
      delay: (_ms, then) => void later.push(then),
    },
    names.ws,
  );
  const deps: TabDeps = {
    ws,
    widgets,
    windowId: () => "main",
    widgetUserId: () => "0012345T",
    pathname: () => paths[paths.length - 1] ?? "/stock",
    navigate: (p) => void paths.push(p),
    emit: (e, p) => void events.push([e, p]),
    toast: { error: (t) => void toasts.push(t), success: (t) => void toasts.push(t) },
    capture: () => capture(),
    calls: workspaceCalls,
    sleep: () => sleep(),
  };
  const flush = () => {
    while (later.length) later.shift()!();
  };
  return {
    names,
    ws,
    widgets,
    actions: workspaceActions(deps),
    toasts,
    calls,
    events,
    answers,
    paths,
    flush,
    setCapture: (c: () => Promise<string>) => (capture = c),
    setSleep: (s: () => Promise<void>) => (sleep = s),
    tabs: () => ws.getState().workspaces(),
    names_: () => ws.getState().workspaces().map((w) => w.workspace_name),
  };
}

const template = (id: string, fields: Partial<Template> = {}): Template => ({
  id,
  workspaceName: `T ${id}`,
  description: "",
  defaultWorkspace: false,
  layoutData: JSON.stringify([rec("stk-index")]),
  thumbnail: "data:image/png;base64,BBBB",
  thumbnailDir: "",
  saved: true,
  ...fields,
});

beforeEach(() => localStorage.clear());

describe("opening the stock screen", () => {
  it("makes the default workspace on first use, and a reload brings the same canvas back", async () => {
    const w = windowFixture();
    w.actions.openStockScreen();
    await Promise.resolve();
    w.flush();
    expect(w.names_()).toEqual([DEFAULT_WORKSPACE_NAME]);
    expect(w.widgets.getState().widgetData.map((r) => [r.id, r.position_x, r.position_y, r.width, r.height, r.z_index])).toEqual([
      ["stk-live-trade", 0, 0, 400, 1106, 61],
      ["stk-index", 401, 0, 364, 470, 62],
      ["stk-watchlist", 765, 0, 405, 470, 63],
      ["stk-top-50-stocks", 401, 471, 769, 354, 64],
    ]);
    w.widgets.getState().updatePosition(10, 700, "stk-index");
    w.widgets.getState().removeWidget("stk-watchlist", "main");
    await Promise.resolve();

    // Read back at once, before any other window could answer: this is what local storage kept.
    const reloaded = windowFixture({ ws: w.names.ws, widgets: `${w.names.widgets}-reloaded` });
    expect(reloaded.widgets.getState().widgetData).toEqual([]);
    reloaded.actions.openStockScreen();
    expect(reloaded.widgets.getState().widgetData.map((r) => [r.id, r.position_x, r.position_y])).toEqual([
      ["stk-live-trade", 0, 0],
      ["stk-index", 10, 700],
      ["stk-top-50-stocks", 401, 471],
    ]);
    expect(JSON.parse(localStorage.getItem(w.names.ws)!).state).toHaveProperty("workspaceData");
    expect(Object.keys(JSON.parse(localStorage.getItem(w.names.ws)!).state)).toEqual(["workspaceData"]);
  });

  it("a workspace opened before the first one has loaded keeps its own canvas", async () => {
    const w = windowFixture();
    let wake = () => {};
    w.setSleep(() => new Promise<void>((resolve) => (wake = resolve)));
    w.actions.openStockScreen();
    // The blank tile of the workspace page, chosen at once.
    const blank = w.ws.getState().addWorkspace([], "New Workspace");
    wake();
    await Promise.resolve();
    await Promise.resolve();
    w.flush();
    expect(w.ws.getState().activeWorkspaceId()).toBe(blank);
    expect(w.widgets.getState().widgetData).toEqual([]);
  });

  it("without an active workspace makes the last tab active", () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    const b = w.ws.getState().addWorkspace([rec("stk-ipo")], "B");
    w.flush();
    w.ws.getState().setActiveWorkspace("");
    w.actions.openStockScreen();
    expect(w.ws.getState().activeWorkspaceId()).toBe(b);
    expect(w.widgets.getState().widgetData.map((r) => r.id)).toEqual(["stk-ipo"]);
    expect(a).not.toBe(b);
  });
});

describe("workspace tabs", () => {
  it("create: '+' keeps the layout and goes to the workspace page; never past 15 tabs", async () => {
    const w = windowFixture();
    for (let i = 0; i < MAX_WORKSPACES - 1; i++) w.ws.getState().addWorkspace([], `W${i}`);
    w.flush();
    await w.actions.newTab();
    expect(w.paths).toEqual(["/workspace"]);
    expect(w.ws.getState().activeWorkspaceId()).toBe("");
    w.actions.openFromTemplate(null, false);
    expect(w.tabs()).toHaveLength(MAX_WORKSPACES);
    expect(w.names_()[MAX_WORKSPACES - 1]).toBe("New Workspace");
    await w.actions.newTab();
    expect(w.paths).toEqual(["/workspace", "/stock"]);
  });

  it("switch: keeps the old tab's layout, loads the clicked one and pauses tab actions for 2 s", async () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    const b = w.ws.getState().addWorkspace([rec("stk-ipo")], "B");
    w.flush();
    expect(w.ws.getState().activeWorkspaceId()).toBe(b);
    w.paths.push("/workspace");
    await w.actions.selectTab(a);
    expect(w.events).toEqual([
      [`workspace-loading-tab-${b}`, true],
      [`workspace-loading-tab-${b}`, false],
    ]);
    expect(w.ws.getState().activeWorkspaceId()).toBe(a);
    expect(w.widgets.getState().widgetData.map((r) => r.id)).toEqual(["stk-index"]);
    expect(w.paths.at(-1)).toBe("/stock");
    await w.actions.selectTab(b);
    expect(w.ws.getState().activeWorkspaceId()).toBe(a);
    expect(await w.actions.closeTab(b)).toBe("ignored");
    w.flush();
    await w.actions.selectTab(b);
    expect(w.ws.getState().activeWorkspaceId()).toBe(b);
  });

  it("on the workspace page a tab leads to its canvas even while tab actions pause", async () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    w.flush();
    await w.actions.newTab();
    expect(w.paths).toEqual(["/workspace"]);
    expect(w.ws.getState().disableNavigating).toBe(true);
    await w.actions.selectTab(a);
    expect(w.ws.getState().activeWorkspaceId()).toBe(a);
    expect(w.widgets.getState().widgetData.map((r) => r.id)).toEqual(["stk-index"]);
    expect(w.paths).toEqual(["/workspace", "/stock"]);
    // Back on the workspace page, still within the pause: the active tab too.
    w.paths.push("/workspace");
    await w.actions.selectTab(a);
    expect(w.paths.at(-1)).toBe("/stock");
  });

  it("the active tab clicked on the workspace page leads back to its canvas, and elsewhere does nothing", async () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    w.flush();
    w.paths.push("/stock");
    await w.actions.selectTab(a);
    expect(w.paths).toEqual(["/stock"]);
    w.paths.push("/workspace");
    await w.actions.selectTab(a);
    expect(w.paths.at(-1)).toBe("/stock");
    expect(w.ws.getState().activeWorkspaceId()).toBe(a);
    expect(w.events).toEqual([]);
  });

  it.each([
    ["   ", TEXT.blank],
    ["!!!", TEXT.blank],
    [Array.from({ length: 51 }, () => "a").join(" "), TEXT.tooLong],
    ["trading", TEXT.exists],
    ["  TRADING ", TEXT.exists],
  ])("rename %j is refused with %j", async (name, text) => {
    const w = windowFixture();
    w.ws.getState().addWorkspace([], "Trading");
    const id = w.ws.getState().addWorkspace([], "Mine", "tpl-1");
    w.flush();
    w.ws.setState({ disableNavigating: false });
    expect(await w.actions.renameTab(id, name)).toBe(false);
    expect(w.toasts).toEqual([text]);
    expect(w.names_()).toEqual(["Trading", "Mine"]);
  });

  it("rename: 50 letters with spaces between them are taken; a linked template follows, or the failure shows", async () => {
    const w = windowFixture();
    const id = w.ws.getState().addWorkspace([], "Mine", "tpl-1");
    w.ws.getState().setTemplates([template("tpl-1")]);
    w.flush();
    w.ws.setState({ disableNavigating: false });
    const fifty = Array.from({ length: 50 }, () => "b").join(" ");
    expect(await w.actions.renameTab(id, ` ${fifty} `)).toBe(true);
    expect(w.names_()).toEqual([fifty]);
    expect(w.toasts).toEqual(["Failed to rename workspace"]);

    w.answers.set("save_workspace", () => {
      throw { message: "bad", status: "409", body: JSON.stringify({ message: "Name taken on server" }) };
    });
    await w.actions.renameTab(id, "Other");
    expect(w.toasts.at(-1)).toBe("Name taken on server");

    w.answers.set("save_workspace", () => ({ id: "tpl-1" }));
    await w.actions.renameTab(id, "Final");
    expect(w.ws.getState().templateWorkspaceData[0].workspaceName).toBe("Final");
    expect(w.calls.at(-1)).toEqual([
      "save_workspace",
      { workspace: expect.objectContaining({ id: "tpl-1", workspaceName: "Final", active: false, thumbnail: "data:image/png;base64,BBBB" }) },
    ]);
  });

  it("close of an unlinked tab asks; saving while the back end cannot save keeps the tab and says so", async () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    const b = w.ws.getState().addWorkspace([], "B");
    w.flush();
    w.ws.setState({ disableNavigating: false });
    expect(await w.actions.closeTab(a)).toBe("ask");
    expect(w.actions.saveAndCloseTab(a, "   ", () => undefined)).toBe(false);
    expect(w.toasts).toEqual([TEXT.blank]);

    let closed = false;
    await w.actions.saveAndCloseTab(a, "Keep me", () => (closed = true));
    expect(closed).toBe(true);
    expect(w.toasts.at(-1)).toBe("Failed save workspace template");
    expect(w.names_()).toEqual(["A", "B"]);
    expect(w.events.at(-1)).toEqual([`workspace-loading-tab-${a}`, false]);
    // It was not the active tab: the last one is active again.
    expect(w.ws.getState().activeWorkspaceId()).toBe(b);

    w.answers.set("save_workspace", () => ({ id: "tpl-9" }));
    await w.actions.saveAndCloseTab(a, " Keep me ", () => undefined);
    expect(w.names_()).toEqual(["B"]);
    expect(w.ws.getState().templateWorkspaceData).toMatchObject([{ id: "tpl-9", workspaceName: "Keep me", saved: true, active: false }]);
  });

  it("close: 'Don't Save' deletes; the active last tab hands over to the one before; the only tab leaves none", () => {
    const w = windowFixture();
    const a = w.ws.getState().addWorkspace([rec("stk-index")], "A");
    const b = w.ws.getState().addWorkspace([rec("stk-ipo")], "B");
    w.flush();
    w.actions.discardTab(b);
    expect(w.ws.getState().activeWorkspaceId()).toBe(a);
    expect(w.widgets.getState().widgetData.map((r) => r.id)).toEqual(["stk-index"]);
    expect(w.paths).toEqual([]);
    w.actions.discardTab(a);
    expect(w.tabs()).toEqual([]);
    expect(w.ws.getState().activeWorkspaceId()).toBe("");
    expect(w.paths).toEqual(["/workspace"]);
  });

  it("a widget moved on a linked tab marks its template unsaved; closing then saves without asking", async () => {
    const w = windowFixture();
    w.answers.set("get_workspace", () => [template("tpl-1")]);
    w.answers.set("get_workspace_template", () => []);
    w.answers.set("save_workspace", () => ({ id: "tpl-1" }));
    await w.ws.getState().fetchTemplates(true);
    const t = w.ws.getState().templateWorkspaceData[0];
    const id = w.actions.openFromTemplate(t, true);
    w.flush();
    w.ws.getState().loadWorkspace(id);
    w.widgets.getState().updatePosition(50, 60, "stk-index");
    await new Promise((r) => setTimeout(r, 0));
    expect(w.ws.getState().templateWorkspaceData[0].saved).toBe(false);
    w.ws.setState({ disableNavigating: false });
    expect(await w.actions.closeTab(id)).toBe("closed");
    expect(w.tabs()).toEqual([]);
    // The only tab closed: the workspace page offers a new one.
    expect(w.paths).toEqual(["/stock", "/workspace"]);
    const saved = w.calls.filter(([c]) => c === "save_workspace");
    expect(saved).toHaveLength(1);
    expect(JSON.parse((saved[0][1] as { workspace: { layoutData: string } }).workspace.layoutData)[0]).toMatchObject({ position_x: 50, position_y: 60 });
    expect(w.ws.getState().templateWorkspaceData[0].saved).toBe(true);
  });

  it("the same saved template opened twice gives two tabs, only the first linked", () => {
    const w = windowFixture();
    const t = template("tpl-1");
    const first = w.actions.openFromTemplate(t, true);
    const second = w.actions.openFromTemplate(t, true);
    const byId = (id: string) => w.tabs().find((x) => x.id === id)!;
    expect(byId(first).template_id).toBe("tpl-1");
    expect(byId(second).template_id).toBeUndefined();
  });

  it("the save icon retries a 400 as a new template and reports other failures", async () => {
    const w = windowFixture();
    const id = w.ws.getState().addWorkspace([rec("stk-index")], "Mine", "tpl-gone");
    let first = true;
    w.answers.set("save_workspace", (args) => {
      const req = (args as { workspace: { id?: string } }).workspace;
      if (first) {
        first = false;
        expect(req.id).toBe("tpl-gone");
        throw { message: "x", status: "400", body: "not json" };
      }
      expect(req.id).toBeUndefined();
      return { id: "tpl-new" };
    });
    await w.actions.saveTab(id);
    expect(w.toasts).toEqual(["Workspace saved"]);
    expect(w.ws.getState().templateWorkspaceData.map((t) => [t.id, t.saved])).toEqual([["tpl-new", true]]);

    w.answers.delete("save_workspace");
    await w.actions.saveTab(id);
    expect(w.toasts.at(-1)).toBe("Failed to save workspace");

    w.setCapture(async () => "");
    const before = w.calls.length;
    await w.actions.saveTab(id);
    expect(w.calls.length).toBe(before);
  });
});

describe("templates", () => {
  it("takes data URLs as they are, fetches addresses, and keeps an address that cannot be fetched", async () => {
    const w = windowFixture();
    w.answers.set("get_workspace", () => [
      template("a", { thumbnail: "data:image/png;base64,A" }),
      template("b", { thumbnail: "", thumbnailDir: "https://cdn/b.png" }),
      template("c", { thumbnail: "", thumbnailDir: "https://cdn/c.png" }),
    ]);
    w.answers.set("get_workspace_template", () => [template("d", { thumbnail: undefined, thumbnailDir: undefined })]);
    w.answers.set("fetch_url_as_base64", (args) => {
      if ((args as { url: string }).url.endsWith("c.png")) throw "offline";
      return "data:image/png;base64,FETCHED";
    });
    await w.ws.getState().fetchTemplates();
    expect(w.ws.getState().templateWorkspaceData.map((t) => t.thumbnail)).toEqual([
      "data:image/png;base64,A",
      "data:image/png;base64,FETCHED",
      "https://cdn/c.png",
    ]);
    expect(w.ws.getState().defaultTemplateWorkspaceData.map((t) => [t.thumbnail, t.saved])).toEqual([["", true]]);
  });

  it("deleting a template leaves its open workspaces as unlinked tabs that ask to be saved", async () => {
    const w = windowFixture();
    w.ws.getState().setTemplates([template("tpl-1")]);
    const id = w.actions.openFromTemplate(template("tpl-1"), true);
    w.flush();
    w.ws.setState({ disableNavigating: false });
    w.answers.set("delete_workspace", () => null);
    await w.actions.deleteTemplate("tpl-1");
    expect(w.toasts).toEqual(["Succesfully delete workspace template!"]);
    expect(w.ws.getState().templateWorkspaceData).toEqual([]);
    expect(await w.actions.closeTab(id)).toBe("ask");
  });

  it("a template layout read back with unreadable parts draws what it can and logs the rest", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const warnings = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    try {
      const w = windowFixture();
      const layout = [
        rec("stk-index"),
        rec("stk-from-a-later-version"),
        "stk-live-trade",
        { ...rec("stk-live-trade"), width: "wide" },
        { id: 7 },
        null,
        { ...rec("stk-setting-set-alert"), label: undefined, window_id: undefined },
      ];
      const id = w.actions.openFromTemplate(template("tpl-1", { layoutData: JSON.stringify(layout) }), true);
      w.flush();
      w.ws.getState().loadWorkspace(id);
      expect(w.widgets.getState().widgetData.map((r) => [r.id, r.label, r.window_id])).toEqual([
        ["stk-index", "stk-index", "main"],
        ["stk-setting-set-alert", "stk-setting-set-alert", "main"],
      ]);
      expect(warnings.mock.calls.map((c) => String(c[0]))).toEqual([
        '[workspace] left out of the template "T tpl-1": stk-from-a-later-version: a widget kind this version does not know',
        '[workspace] left out of the template "T tpl-1": not a widget record',
        '[workspace] left out of the template "T tpl-1": stk-live-trade: no width',
        '[workspace] left out of the template "T tpl-1": no widget id',
        '[workspace] left out of the template "T tpl-1": not a widget record',
      ]);

      // Text that is no JSON, or no list: an empty workspace that still opens, and a log line.
      for (const text of ["[{", '{"id":"stk-index"}']) {
        const before = w.tabs().length;
        w.actions.openFromTemplate(template("tpl-2", { layoutData: text }), false);
        expect(w.tabs()).toHaveLength(before + 1);
        expect(w.tabs()[before].widget_layout).toEqual([]);
      }
      expect(errors.mock.calls.map((c) => String(c[0]))).toEqual([
        '[workspace] the layout of the template "T tpl-2" is no JSON; nothing of it is drawn',
        '[workspace] the layout of the template "T tpl-2" is no list of widgets; nothing of it is drawn',
      ]);
    } finally {
      errors.mockRestore();
      warnings.mockRestore();
    }
  });
});

// What the tab strip, its tabs and the save popup do with the workspace store; the workspace page's
// template actions are in template_actions.ts and join these.
// Everything they touch outside the stores comes in through `TabDeps`, so tests can drive them.
import { catalogueEntry } from "../../components/widget/catalogue";
import { BASE_Z_INDEX, type WidgetRecord } from "./widget_record";
import { errorStatus } from "../../libraries/request_error";
import {
  MAX_WORKSPACES,
  saveErrorMessage,
  type Template,
  type WorkspaceRequest,
} from "./workspace_store";
import type { TabDeps } from "./tab_deps";
import { templateActions } from "./template_actions";
import { DEFAULT_WORKSPACE_NAME, TEXT, nameProblem, saveAnswerId } from "./workspace_names";

export type { TabDeps } from "./tab_deps";

export const loadingEvent = (id: string) => `workspace-loading-tab-${id}`;

/** The four widgets of a first workspace. */
export const DEFAULT_LAYOUT: ReadonlyArray<{ id: string; x: number; y: number; width: number; height: number }> = [
  { id: "stk-live-trade", x: 0, y: 0, width: 400, height: 1106 },
  { id: "stk-index", x: 401, y: 0, width: 364, height: 470 },
  { id: "stk-watchlist", x: 765, y: 0, width: 405, height: 470 },
  { id: "stk-top-50-stocks", x: 401, y: 471, width: 769, height: 354 },
];

export function defaultLayout(windowId: string, widgetUserId: string): WidgetRecord[] {
  return DEFAULT_LAYOUT.map((d, i) => {
    const { show: _s, submenu: _m, ...entry } = catalogueEntry(d.id)!;
    return {
      ...entry,
      id: entry.id.toLowerCase(),
      active: true,
      window_id: windowId,
      user_id: widgetUserId,
      is_hidden: false,
      z_index: BASE_Z_INDEX + i + 1,
      position_x: d.x,
      position_y: d.y,
      width: d.width,
      height: d.height,
    };
  });
}

const layoutOf = (deps: TabDeps, id: string) => deps.ws.getState().workspaceLayout(id);

export function workspaceActions(deps: TabDeps) {
  const ws = () => deps.ws.getState();
  const templateOf = (id?: string): Template | undefined =>
    id ? ws().templateWorkspaceData.find((t) => t.id === id) : undefined;
  /** Closes a tab; after the last one the workspace page offers a new one. */
  const closed = (id: string): "closed" => {
    ws().deleteWorkspace(id);
    if (ws().workspaces().length === 0 && deps.pathname() !== "/workspace") deps.navigate("/workspace");
    return "closed";
  };

  /** Runs when the stock screen opens and on "reinit_widget", while its canvas is empty. */
  function openStockScreen(): void {
    const active = ws().activeWorkspaceId();
    if (active) return ws().loadWorkspace(active);
    const tabs = ws().workspaces();
    if (tabs.length) {
      const last = tabs[tabs.length - 1].id;
      ws().setActiveWorkspace(last);
      return ws().loadWorkspace(last);
    }
    const id = ws().addWorkspace(defaultLayout(deps.windowId(), deps.widgetUserId()), DEFAULT_WORKSPACE_NAME);
    // Unless another workspace was opened meanwhile: its canvas is not this one's.
    void deps.sleep(500).then(() => ws().activeWorkspaceId() === id && ws().loadWorkspace(id));
  }

  /** "+": keep the active workspace's layout, then choose a template on the workspace page. */
  async function newTab(): Promise<void> {
    if (ws().workspaces().length >= MAX_WORKSPACES) return;
    const active = ws().activeWorkspaceId();
    if (active) {
      await ws().updateWorkspace(layoutOf(deps, active), active);
      ws().setActiveWorkspace("");
    }
    deps.navigate("/workspace");
  }

  async function selectTab(id: string): Promise<void> {
    const selected = ws().activeWorkspaceId();
    const onChooser = deps.pathname() === "/workspace";
    // The pause keeps a canvas from being swapped while its layout is saved; the workspace page
    // shows none, so a tab there always leads back to a canvas.
    if (ws().disableNavigating && !onChooser) return;
    if (id === selected) {
      if (onChooser) deps.navigate("/stock");
      return;
    }
    if (selected) {
      deps.emit(loadingEvent(selected), true);
      await ws().updateWorkspace(layoutOf(deps, selected), selected);
      deps.emit(loadingEvent(selected), false);
    }
    ws().setActiveWorkspace(id);
    ws().loadWorkspace(id);
    if (deps.pathname() === "/workspace") deps.navigate("/stock");
  }

  /** Commits a rename; answers whether the tab took the new name. */
  async function renameTab(id: string, typed: string): Promise<boolean> {
    if (ws().disableNavigating) return false;
    const workspace = ws().workspaces().find((w) => w.id === id);
    if (!workspace) return false;
    const name = typed.trim();
    const problem = nameProblem(name);
    if (problem) return (deps.toast.error(problem), false);
    const clash = ws()
      .workspaces()
      .some((w) => w.id !== id && w.workspace_name.trim().toLowerCase() === name.toLowerCase());
    if (clash) return (deps.toast.error(TEXT.exists), false);
    if (name === workspace.workspace_name) return false;
    ws().renameWorkspace(id, name);
    const template = templateOf(workspace.template_id);
    if (!workspace.template_id) return true;
    const request: WorkspaceRequest = {
      id: workspace.template_id,
      workspaceName: name,
      description: template?.description ?? "",
      defaultWorkspace: template?.defaultWorkspace ?? false,
      layoutData: JSON.stringify(workspace.widget_layout),
      thumbnail: template?.thumbnail ?? "",
      thumbnailDir: template?.thumbnailDir ?? "",
      active: false,
    };
    try {
      await deps.calls.saveWorkspace(request);
      ws().setTemplates(ws().templateWorkspaceData.map((t) => (t.id === workspace.template_id ? { ...t, workspaceName: name } : t)));
    } catch (e) {
      deps.toast.error(saveErrorMessage(e, TEXT.renameFailed));
    }
    return true;
  }

  /** The save icon of a selected tab linked to a template. */
  async function saveTab(id: string): Promise<void> {
    const workspace = ws().workspaces().find((w) => w.id === id);
    if (!workspace?.template_id) return;
    let thumbnail: string;
    try {
      thumbnail = await deps.capture();
    } catch {
      return;
    }
    if (!thumbnail) return;
    const request: WorkspaceRequest = {
      active: true,
      defaultWorkspace: false,
      description: "",
      layoutData: JSON.stringify(workspace.widget_layout),
      thumbnail,
      thumbnailDir: thumbnail,
      workspaceName: workspace.workspace_name,
      id: workspace.template_id,
    };
    let answer: unknown;
    try {
      answer = await deps.calls.saveWorkspace(request);
    } catch (e) {
      if (errorStatus(e) !== "400") return deps.toast.error(saveErrorMessage(e, TEXT.saveFailed));
      // The template is gone on the back end: save it as a new one.
      const { id: _gone, ...fresh } = request;
      try {
        answer = await deps.calls.saveWorkspace(fresh);
      } catch (again) {
        return deps.toast.error(saveErrorMessage(again, TEXT.saveFailed));
      }
    }
    const savedId = saveAnswerId(answer) || workspace.template_id;
    const saved: Template = {
      ...(templateOf(savedId) ?? { id: savedId, description: "", defaultWorkspace: false }),
      id: savedId,
      workspaceName: request.workspaceName,
      layoutData: request.layoutData,
      thumbnail,
      thumbnailDir: thumbnail,
      saved: true,
    };
    const list = ws().templateWorkspaceData;
    ws().setTemplates(list.some((t) => t.id === savedId) ? list.map((t) => (t.id === savedId ? saved : t)) : [...list, saved]);
    deps.toast.success(TEXT.saved);
  }

  /**
   * The × of a tab. Answers "ask" when the save popup is to open (an unlinked workspace); the
   * linked cases save as needed and close the tab themselves.
   */
  async function closeTab(id: string): Promise<"ask" | "closed" | "kept" | "ignored"> {
    if (ws().disableNavigating) return "ignored";
    const workspace = ws().workspaces().find((w) => w.id === id);
    if (!workspace) return "ignored";
    if (!workspace.template_id) {
      ws().setHoveredTab(id);
      return "ask";
    }
    const template = templateOf(workspace.template_id);
    if (template?.saved) return closed(id);
    let thumbnail = "";
    try {
      thumbnail = await deps.capture();
    } catch {
      thumbnail = "";
    }
    const layoutData = JSON.stringify(workspace.widget_layout);
    if (template) {
      const request: WorkspaceRequest = {
        id: template.id,
        description: template.description ?? "",
        defaultWorkspace: template.defaultWorkspace ?? false,
        active: true,
        layoutData,
        thumbnail,
        thumbnailDir: thumbnail,
        workspaceName: workspace.workspace_name,
      };
      try {
        if (!thumbnail) throw new Error("capture failed");
        await deps.calls.saveWorkspace(request);
        ws().setTemplates(
          ws().templateWorkspaceData.map((t) =>
            t.id === template.id ? { ...t, layoutData, thumbnail, thumbnailDir: thumbnail, saved: true } : t,
          ),
        );
      } catch (e) {
        deps.toast.error(saveErrorMessage(e, TEXT.templateSaveFailed));
      }
      return closed(id);
    }
    // Linked to a template the list no longer has: keep the work as a new template.
    const request: WorkspaceRequest = {
      workspaceName: workspace.workspace_name,
      active: true,
      defaultWorkspace: false,
      description: "",
      layoutData,
      thumbnail,
      thumbnailDir: thumbnail,
    };
    try {
      if (!thumbnail) throw new Error("capture failed");
      const answer = await deps.calls.saveWorkspace(request);
      ws().setTemplates([...ws().templateWorkspaceData, { ...request, id: saveAnswerId(answer), saved: true }]);
    } catch (e) {
      deps.toast.error(saveErrorMessage(e, TEXT.templateSaveFailed));
      return "kept";
    }
    return closed(id);
  }

  /** "Don't Save" of the save popup. */
  function discardTab(id: string): void {
    closed(id);
  }

  /**
   * "Save" of the save popup. Answers false when the name is refused (the popup stays open);
   * otherwise the popup closes and the save runs.
   */
  function saveAndCloseTab(id: string, typed: string, closePopup: () => void): Promise<void> | false {
    const problem = nameProblem(typed);
    if (problem) {
      deps.toast.error(problem);
      return false;
    }
    const workspace = ws().workspaces().find((w) => w.id === id);
    if (!workspace) return false;
    const wasActive = workspace.active;
    deps.emit(loadingEvent(id), true);
    closePopup();
    return (async () => {
      try {
        await deps.sleep(1000);
        const thumbnail = await deps.capture();
        if (!thumbnail) throw new Error("capture failed");
        const request: WorkspaceRequest = {
          active: false,
          defaultWorkspace: false,
          description: "",
          layoutData: JSON.stringify(workspace.widget_layout),
          thumbnail,
          thumbnailDir: thumbnail,
          workspaceName: typed.trim(),
        };
        if (workspace.template_id) request.id = workspace.template_id;
        const answer = await deps.calls.saveWorkspace(request);
        ws().setTemplates([...ws().templateWorkspaceData, { ...request, id: saveAnswerId(answer), saved: true }]);
        closed(id);
      } catch (e) {
        deps.toast.error(saveErrorMessage(e, TEXT.templateSaveFailed));
      }
      const tabs = ws().workspaces();
      if (tabs.length && !wasActive) {
        const last = tabs[tabs.length - 1].id;
        ws().setActiveWorkspace(last);
        ws().loadWorkspace(last);
      }
      deps.emit(loadingEvent(id), false);
    })();
  }

  return { ...templateActions(deps), openStockScreen, newTab, selectTab, renameTab, saveTab, closeTab, discardTab, saveAndCloseTab };
}

export type WorkspaceActions = ReturnType<typeof workspaceActions>;

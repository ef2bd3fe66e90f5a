// The workspaces of every user who signed in on this machine, persisted and shared between the
// windows, and the back end's templates of this window.
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { bodyMessage } from "../../libraries/request_error";
import { pageStore, type PageStore } from "../stores/store_kit";
import type { WidgetRecord } from "./widget_record";
import type { WorkspaceCalls } from "./workspace_calls";

export interface Workspace {
  id: string;
  widget_layout: WidgetRecord[];
  workspace_name: string;
  workspace_thumbnail?: string;
  saved: boolean;
  user_id: string;
  active: boolean;
  template_id?: string;
}

export interface Template {
  id: string;
  workspaceName: string;
  description?: string;
  defaultWorkspace?: boolean;
  layoutData: string;
  thumbnail?: string;
  thumbnailDir?: string;
  saved?: boolean;
}

export interface WorkspaceRequest {
  id?: string;
  workspaceName: string;
  description: string;
  defaultWorkspace: boolean;
  layoutData: string;
  thumbnail: string;
  thumbnailDir: string;
  active: boolean;
}

export interface WorkspaceDeps {
  /** The signed-in user's login name, lower-cased. */
  user(): string;
  /** The user's first "T" account, "" when none. */
  firstTradingAccount(): string;
  /** Puts a list on the canvas (the widget store's list). */
  setCanvas(list: WidgetRecord[]): void;
  /** A PNG data URL of the canvas; fails when there is nothing to capture. */
  capture(): Promise<string>;
  calls: WorkspaceCalls;
  delay(ms: number, then: () => void): void;
}

export interface WorkspaceState {
  workspaceData: Workspace[];
  templateWorkspaceData: Template[];
  defaultTemplateWorkspaceData: Template[];
  hoveredTab: string;
  disableNavigating: boolean;
  setHoveredTab(id: string): void;
  activeWorkspaceId(): string;
  setActiveWorkspace(id: string): void;
  workspaces(): Workspace[];
  workspaceLayout(id: string): WidgetRecord[];
  loadWorkspace(id: string): void;
  addWorkspace(layout: WidgetRecord[], name: string, templateId?: string): string;
  updateWorkspace(layout: WidgetRecord[], id: string): Promise<void>;
  renameWorkspace(id: string, name: string): void;
  deleteWorkspace(id: string): void;
  refreshLinkedTemplate(id: string, layout: WidgetRecord[]): Promise<void>;
  fetchTemplates(force?: boolean): Promise<void>;
  setTemplates(list: Template[]): void;
  /** Workspaces linked to a deleted template become plain tabs. */
  unlinkTemplate(templateId: string): void;
  renameLinked(templateId: string, name: string): void;
  /** Turns stock widgets kept by an older version in the widgets table into a workspace. */
  migrate(user: string, widgets: WidgetRecord[]): boolean;
  /**
   * Workspaces kept by an older version under no user name (its sign-ins without "Remember me")
   * become the user's.
   */
  adoptUnowned(user: string): void;
}

export const MAX_WORKSPACES = 15;
export const NAVIGATION_PAUSE_MS = 2000;

const withoutZ = (list: readonly WidgetRecord[]) => JSON.stringify(list.map(({ z_index: _z, ...rest }) => rest));

/** A template's thumbnail as the page shows it: a data URL when there is one, else its address. */
async function resolvedThumbnail(t: Template, deps: WorkspaceDeps): Promise<string> {
  if (t.thumbnail?.startsWith("data:")) return t.thumbnail;
  if (!t.thumbnailDir) return t.thumbnail ?? "";
  if (t.thumbnailDir.startsWith("data:")) return t.thumbnailDir;
  try {
    return await deps.calls.fetchUrlAsBase64(t.thumbnailDir);
  } catch {
    console.error("Failed to convert thumbnail to base64");
    return t.thumbnailDir;
  }
}

function listed(answer: unknown): Template[] {
  if (!Array.isArray(answer)) return [];
  return answer.map((t: Template) => ({
    ...t,
    saved: true,
    thumbnail: t.thumbnail?.startsWith("data:") ? t.thumbnail : (t.thumbnailDir ?? ""),
  }));
}

export function createWorkspaceStore(deps: WorkspaceDeps, name = "workspace-data"): PageStore<WorkspaceState> {
  return pageStore<WorkspaceState>(
    {
      name,
      persist: { partialize: (s) => ({ workspaceData: s.workspaceData }) },
      share: { partialize: (s) => ({ workspaceData: s.workspaceData }) },
    },
    (set, get) => {
      const mine = () => get().workspaceData.filter((w) => w.user_id === deps.user());
      const pauseNavigation = () => {
        set({ disableNavigating: true });
        deps.delay(NAVIGATION_PAUSE_MS, () => set({ disableNavigating: false }));
      };
      return {
        workspaceData: [],
        templateWorkspaceData: [],
        defaultTemplateWorkspaceData: [],
        hoveredTab: "",
        disableNavigating: false,
        setHoveredTab: (hoveredTab) => set({ hoveredTab }),
        activeWorkspaceId: () => mine().find((w) => w.active)?.id ?? "",
        setActiveWorkspace(id) {
          pauseNavigation();
          const user = deps.user();
          set({
            workspaceData: get().workspaceData.map((w) => (w.user_id === user ? { ...w, active: w.id === id } : w)),
          });
        },
        workspaces: mine,
        workspaceLayout: (id) => get().workspaceData.find((w) => w.id === id)?.widget_layout ?? [],
        loadWorkspace(id) {
          deps.setCanvas([]);
          deps.setCanvas(get().workspaceLayout(id));
        },
        addWorkspace(layout, workspaceName, templateId) {
          deps.setCanvas([]);
          const id = generateAlphaNumRandom(10);
          const account = deps.firstTradingAccount();
          const widgets = templateId ? layout : layout.map((r) => ({ ...r, user_id: account }));
          const workspace: Workspace = {
            id,
            widget_layout: widgets,
            workspace_name: workspaceName,
            saved: true,
            user_id: deps.user(),
            active: true,
          };
          if (templateId) workspace.template_id = templateId;
          set({ workspaceData: [...get().workspaceData.map((w) => ({ ...w, active: false })), workspace] });
          deps.delay(500, () => get().setActiveWorkspace(id));
          return id;
        },
        async updateWorkspace(layout, id) {
          const user = deps.user();
          const old = get().workspaceData.find((w) => w.id === id && w.user_id === user);
          if (!old) return;
          const saved = withoutZ(old.widget_layout) === withoutZ(layout);
          set({
            workspaceData: get().workspaceData.map((w) => (w === old ? { ...w, widget_layout: layout, saved } : w)),
          });
          await get().refreshLinkedTemplate(id, layout);
        },
        renameWorkspace(id, workspace_name) {
          set({
            workspaceData: get().workspaceData.map((w) => (w.id === id ? { ...w, workspace_name, saved: true } : w)),
          });
        },
        deleteWorkspace(id) {
          const tabs = mine();
          const at = tabs.findIndex((w) => w.id === id);
          if (at < 0) return;
          if (tabs[at].active) {
            const next = tabs[at + 1] ?? tabs[at - 1];
            if (next) {
              get().setActiveWorkspace(next.id);
              get().loadWorkspace(next.id);
            }
          }
          set({ workspaceData: get().workspaceData.filter((w) => w.id !== id) });
        },
        async refreshLinkedTemplate(id, layout) {
          if (get().templateWorkspaceData.length === 0) await get().fetchTemplates();
          const templateId = get().workspaceData.find((w) => w.id === id)?.template_id;
          if (!templateId) return;
          let thumbnail = "";
          try {
            thumbnail = await deps.capture();
          } catch {
            thumbnail = "";
          }
          set({
            templateWorkspaceData: get().templateWorkspaceData.map((t) =>
              t.id === templateId ? { ...t, layoutData: JSON.stringify(layout), thumbnail, saved: false } : t,
            ),
          });
        },
        async fetchTemplates(force = false) {
          const own = force || get().templateWorkspaceData.length === 0;
          const defaults = force || get().defaultTemplateWorkspaceData.length === 0;
          const [mineAnswer, defaultAnswer] = await Promise.all([
            own ? deps.calls.getWorkspace().catch((e: unknown) => (console.error("get_workspace", e), null)) : null,
            defaults
              ? deps.calls.getWorkspaceTemplate().catch((e: unknown) => (console.error("get_workspace_template", e), null))
              : null,
          ]);
          const ownList = own && mineAnswer !== null ? listed(mineAnswer) : get().templateWorkspaceData;
          const defaultList = defaults && defaultAnswer !== null ? listed(defaultAnswer) : get().defaultTemplateWorkspaceData;
          const resolve = (list: Template[]) =>
            Promise.all(list.map(async (t) => ({ ...t, thumbnail: await resolvedThumbnail(t, deps) })));
          const [o, d] = await Promise.all([resolve(ownList), resolve(defaultList)]);
          set({ templateWorkspaceData: o, defaultTemplateWorkspaceData: d });
        },
        setTemplates: (templateWorkspaceData) => set({ templateWorkspaceData }),
        unlinkTemplate(templateId) {
          set({
            workspaceData: get().workspaceData.map((w) => {
              if (w.template_id !== templateId) return w;
              const { template_id: _t, ...rest } = w;
              return rest;
            }),
          });
        },
        migrate(user, widgets) {
          if (!widgets.length) return false;
          const workspace: Workspace = {
            id: "migrated-workspace",
            widget_layout: widgets,
            workspace_name: "Default Workspace",
            saved: false,
            user_id: user,
            active: true,
          };
          set({ workspaceData: [...get().workspaceData, workspace] });
          return true;
        },
        adoptUnowned(user) {
          if (!user || !get().workspaceData.some((w) => w.user_id === "")) return;
          set({ workspaceData: get().workspaceData.map((w) => (w.user_id === "" ? { ...w, user_id: user } : w)) });
        },
        renameLinked(templateId, workspace_name) {
          set({
            workspaceData: get().workspaceData.map((w) => (w.template_id === templateId ? { ...w, workspace_name } : w)),
          });
        },
      };
    },
  );
}

/** The text a failed save_workspace shows: the body's `message`, else the fixed text. */
export const saveErrorMessage = (error: unknown, fallback: string) => bodyMessage(error) ?? fallback;


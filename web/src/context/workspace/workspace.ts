// The page's one workspace store, wired to the signed-in user, the widget store and the capture.
import { useAccountStore, useLoginStore } from "../auth/auth_stores";
import { addSignInLoad, onSignedIn, onSignedOut, useAuthStore, type LoginAnswer } from "../auth/auth_store";
import { decodeClaims, firstTradingAccount } from "../auth/user_info";
import { invoke } from "../../libraries/core";
import { getDatabase } from "../database";
import { createNewWindow } from "../../libraries/new_window";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { captureCanvas } from "./canvas_capture";
import { recordFromRow } from "./widget_table";
import { setStockLayoutSink, useWidgetStore } from "./widget_store";
import { defaultLayout } from "./workspace_actions";
import { workspaceCalls } from "./workspace_calls";
import { DEFAULT_WORKSPACE_NAME } from "./workspace_names";
import { createWorkspaceStore } from "./workspace_store";

/** The login name of the sign-in, whether or not it is remembered. */
export function signedInUser(): string {
  return useLoginStore.getState().userid.toLowerCase();
}

export function signedInTradingAccount(): string {
  const token = useAuthStore.getState().userAccessToken;
  if (!token) return "";
  try {
    return firstTradingAccount(decodeClaims(token).list_acc);
  } catch {
    return "";
  }
}

export const useWorkspaceStore = createWorkspaceStore({
  user: signedInUser,
  firstTradingAccount: signedInTradingAccount,
  setCanvas: (list) => useWidgetStore.getState().setWidgetData(list),
  capture: () => captureCanvas(),
  calls: workspaceCalls,
  delay: (ms, then) => void setTimeout(then, ms),
});

// Every change of the stock canvas is kept in the active workspace.
setStockLayoutSink((list) => {
  const ws = useWorkspaceStore.getState();
  const id = ws.activeWorkspaceId();
  if (id) void ws.updateWorkspace(list, id);
});

/**
 * Run at sign-in: stock widgets that an older version kept in the widgets table for the account
 * become the workspace "Default Workspace", and their rows of this window go.
 */
export async function migrateWorkspace(user: string, tradingAccount: string): Promise<void> {
  if (!tradingAccount) return;
  const db = await getDatabase();
  const rows = await db.select<Record<string, unknown>[]>(
    "SELECT * FROM widgets WHERE user_id = $1 AND instr(id, 'stk') > 0",
    [tradingAccount],
  );
  const widgets = rows.map(recordFromRow);
  if (!useWorkspaceStore.getState().migrate(user, widgets)) return;
  await db.execute("DELETE FROM widgets WHERE window_id = $1 AND user_id = $2", [currentWindowLabel(), tradingAccount]);
}

/** The windows other than "main" that kept widgets of the account: they open again at sign-in. */
export async function reopenWidgetWindows(tradingAccount: string): Promise<string[]> {
  if (!tradingAccount) return [];
  const db = await getDatabase();
  const rows = await db.select<Array<{ window_id?: unknown }>>("SELECT DISTINCT window_id FROM widgets WHERE user_id = $1", [
    tradingAccount,
  ]);
  const labels = rows.map((r) => String(r.window_id ?? "")).filter((l) => l && l !== "main");
  for (const label of labels) await createNewWindow({ label, fullScreen: false });
  return labels;
}

// The migration of the latest sign-in; the sign-in's "workspaces" load waits for it.
let migration: Promise<unknown> = Promise.resolve();

/**
 * What the workspaces do after a sign-in. The account comes from the answer: this window's copy of
 * the tokens is still being read again.
 */
export function workspaceSignInTask(answer: LoginAnswer): Promise<unknown> {
  const account = firstTradingAccount(answer.data?.list_acc);
  const user = signedInUser();
  useWorkspaceStore.getState().adoptUnowned(user);
  const report = (what: string) => (e: unknown) => console.error(what, e);
  migration = migrateWorkspace(user, account).catch(report("Failed to migrate workspace"));
  return Promise.all([
    migration,
    useWorkspaceStore.getState().fetchTemplates(false).catch(report("Failed to fetch workspace templates")),
  ]);
}

/**
 * The sign-in load that settles the user's tabs before the stock screen opens: after the migration,
 * a user without any gets the "Default Workspace". Otherwise the stock screen found no tab and sent
 * the page to the workspace page while its canvas made one, and a late migration added a second.
 */
export async function settleSignedInWorkspaces(): Promise<void> {
  await migration;
  const ws = useWorkspaceStore.getState();
  const account = signedInTradingAccount();
  if (!account || ws.workspaces().length) return;
  ws.addWorkspace(defaultLayout(currentWindowLabel(), useAccountStore.getState().widgetUserId || account), DEFAULT_WORKSPACE_NAME);
}

/** The sign-in load that reopens the windows of the account named by the new user token. */
export async function reopenSignedInWindows(): Promise<string[]> {
  const token = await invoke<string>("get_user_access_token");
  return reopenWidgetWindows(firstTradingAccount(decodeClaims(token).list_acc));
}

/** Hooks the workspaces into sign-in and sign-out; the page entry calls this once. */
export function registerWorkspaceSessionTasks(): () => void {
  const stopIn = onSignedIn((answer) => void workspaceSignInTask(answer));
  const stopLoad = addSignInLoad("sub-windows", reopenSignedInWindows);
  const stopSettle = addSignInLoad("workspaces", settleSignedInWorkspaces);
  const stopOut = onSignedOut(() => useWidgetStore.getState().setWidgetData([]));
  return () => {
    stopIn();
    stopLoad();
    stopSettle();
    stopOut();
  };
}

// The core's workspace commands as the workspace stores and actions call them; tests hand in their own.
import {
  deleteWorkspace,
  fetchUrlAsBase64,
  getWorkspace,
  getWorkspaceTemplate,
  saveWorkspace,
} from "../../libraries/commands.generated";
import type { WorkspaceRequest } from "./workspace_store";

export interface WorkspaceCalls {
  getWorkspace(): Promise<unknown>;
  getWorkspaceTemplate(): Promise<unknown>;
  /** The answer's `id` names the saved workspace. */
  saveWorkspace(workspace: WorkspaceRequest): Promise<unknown>;
  /** Resolves with the back end's answer text, whatever its status. */
  deleteWorkspace(id: string): Promise<unknown>;
  fetchUrlAsBase64(url: string): Promise<string>;
}

export const workspaceCalls: WorkspaceCalls = {
  getWorkspace: () => getWorkspace(),
  getWorkspaceTemplate: () => getWorkspaceTemplate(),
  saveWorkspace: (workspace) => saveWorkspace(workspace),
  deleteWorkspace: (id) => deleteWorkspace(id),
  fetchUrlAsBase64: (url) => fetchUrlAsBase64<string>(url),
};

// What the workspace and template actions touch outside the stores: the tests hand in their own.
import type { PageStore } from "../stores/store_kit";
import type { WidgetState } from "./widget_store";
import type { WorkspaceCalls } from "./workspace_calls";
import type { WorkspaceState } from "./workspace_store";

export interface TabDeps {
  ws: PageStore<WorkspaceState>;
  widgets: PageStore<WidgetState>;
  windowId(): string;
  widgetUserId(): string;
  pathname(): string;
  navigate(path: string): void;
  emit(event: string, payload?: unknown): void;
  toast: { error(text: string): void; success(text: string): void };
  capture(): Promise<string>;
  calls: WorkspaceCalls;
  sleep(ms: number): Promise<void>;
}

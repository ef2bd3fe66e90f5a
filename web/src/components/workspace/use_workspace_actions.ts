// The workspace actions wired to this window: its router, toasts, events and canvas capture.
import { useMemo, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { toast } from "sonner";

import { useAccountStore } from "../../context/auth/auth_stores";
import { captureCanvas } from "../../context/workspace/canvas_capture";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { workspaceActions, type TabDeps, type WorkspaceActions } from "../../context/workspace/workspace_actions";
import { workspaceCalls } from "../../context/workspace/workspace_calls";
import { emit } from "../../libraries/core";
import { delay } from "../../libraries/helpers";
import { currentWindowLabel } from "../../libraries/plugins/window";

export function useWorkspaceActions(overrides: Partial<TabDeps> = {}): WorkspaceActions {
  const navigate = useNavigate();
  const location = useLocation();
  const path = useRef(location.pathname);
  path.current = location.pathname;
  const keep = useRef(overrides);
  keep.current = overrides;
  return useMemo(
    () =>
      workspaceActions({
        ws: useWorkspaceStore,
        widgets: useWidgetStore,
        windowId: currentWindowLabel,
        widgetUserId: () => useAccountStore.getState().widgetUserId,
        pathname: () => path.current,
        navigate: (to) => void navigate(to),
        emit: (event, payload) => void emit(event, payload).catch(() => undefined),
        toast: { error: (t) => void toast.error(t), success: (t) => void toast.success(t) },
        capture: () => captureCanvas(),
        calls: workspaceCalls,
        sleep: delay,
        ...keep.current,
      }),
    [navigate],
  );
}

// Closing a security widget from inside it, as its close button would.
import { useCallback } from "react";

import { useCanvas } from "../../components/widget/canvas_context";
import { useWidgetStore } from "../../context/workspace/widget_store";

export function useCloseWidget(id: string): () => void {
  const { windowId } = useCanvas();
  return useCallback(() => useWidgetStore.getState().removeWidget(id, windowId), [id, windowId]);
}

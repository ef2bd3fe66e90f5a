// What a click on a menu entry does.
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { setFocusedWidget } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { emit } from "../../libraries/core";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { updateActiveWidget, type OpenRequest } from "./widget_opener";
import { MULTI_INSTANCE_WIDGETS, kindDeclaration, widgetKind, type CatalogueEntry } from "./catalogue";

export interface MenuDeps {
  windowId: string;
  widgetUserId: string;
  open(request: OpenRequest): void;
}

/** A click on an entry of the stock or fund menu bar. */
export function menuClick(entry: CatalogueEntry, deps: MenuDeps): void {
  try {
    const multi = MULTI_INSTANCE_WIDGETS.find((m) => m.id === entry.id);
    if (multi && entry.id.includes("stk")) {
      deps.open({ id: `${entry.id}-${generateAlphaNumRandom(10)}`, origin: "menu" });
      return;
    }
    const open = useWidgetStore.getState().findWidget(entry.id, deps.windowId, deps.widgetUserId);
    if (!open) {
      console.info("OPEN_WIDGET", entry.id);
      deps.open({ id: entry.id, origin: "menu" });
      return;
    }
    const pin = usePinValidationStore.getState();
    if (entry.is_pin_required && !pin.pinAuthenticated) {
      pin.setDelayedWidgetId(entry.id);
      pin.setOpenPinForm(true);
      if (entry.id.includes("mtl")) return;
    }
    emit("focusWidget", { id: entry.id }).catch(() => undefined);
    setFocusedWidget(entry.id);
    // Chosen again while open: the kind may show afresh what it shows (a list read again).
    kindDeclaration(widgetKind(entry.id))?.open?.reopen?.(open, { data: open.item_data, origin: "menu" })?.();
  } catch (e) {
    console.error("Error handling menu click:", e);
  }
}

export const defaultMenuOpen = (request: OpenRequest) => updateActiveWidget(request);

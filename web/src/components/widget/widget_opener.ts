// Opening or updating a widget. `planWidgetOpen` decides from the state what happens; the opener
// applies that to the stores and tells the frames.
import { toast } from "sonner";

import type { WidgetRequest } from "../../context/app_services";
import { kindDeclaration, widgetKind, type CatalogueEntry } from "./catalogue";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { setFocusedWidget } from "../../context/workspace/ui_store";
import { BASE_Z_INDEX, type WidgetRecord } from "../../context/workspace/widget_record";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useZoomLevelStore } from "../../context/workspace/ui_store";
import { track } from "../../libraries/analytics/analytics";
import { sendLogEvent } from "../../libraries/analytics/firebase";
import { tell } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";

export interface OpenRequest extends WidgetRequest {
  data?: unknown;
  windowId?: string;
}

/** The visible part of the canvas, in screen pixels. */
export interface CanvasView {
  scrollLeft: number;
  scrollTop: number;
  width: number;
  height: number;
}

export interface OpenInput {
  request: OpenRequest;
  widgetData: readonly WidgetRecord[];
  windowId: string;
  widgetUserId: string;
  /** null while no canvas is on screen. */
  canvas: CanvasView | null;
  zoom: number;
  modalZIndexes: readonly number[];
}

export type OpenPlan =
  | { kind: "stop" }
  | { kind: "toast"; message: string; entry?: CatalogueEntry }
  | { kind: "none"; entry?: CatalogueEntry; reopened?: () => void }
  | { kind: "add"; entry: CatalogueEntry; record: WidgetRecord; opened?: () => void }
  | { kind: "update"; entry?: CatalogueEntry; id: string; fields: Partial<WidgetRecord>; reopened?: () => void };

const NEAR = 25;

const centre = (scroll: number, view: number, zoom: number, length: number) =>
  Math.max(0, Math.floor(scroll + (view / (zoom / 100) - length) / 2));

/** A size no larger than the visible part of the canvas, in canvas pixels; a view not laid out yet limits nothing. */
export function fittedToView(width: number, height: number, canvas: CanvasView, zoom: number): { width: number; height: number } {
  const z = zoom / 100;
  const fit = (length: number, view: number) => (view > 0 ? Math.min(length, Math.floor(view / z)) : length);
  return { width: fit(width, canvas.width), height: fit(height, canvas.height) };
}

/** The centre of the visible part, moved 25 px right and down while another widget sits that close. */
export function openingPoint(
  canvas: CanvasView,
  zoom: number,
  width: number,
  height: number,
  others: readonly WidgetRecord[],
): { x: number; y: number } {
  let x = centre(canvas.scrollLeft, canvas.width, zoom, width);
  let y = centre(canvas.scrollTop, canvas.height, zoom, height);
  if (x === 0 || y === 0) return { x, y };
  // Each record can push the point at most twice, so this ends.
  for (let i = 0; i <= others.length * 2; i++) {
    const close = others.some((r) => Math.abs(r.position_x - x) < NEAR && Math.abs(r.position_y - y) < NEAR);
    if (!close) break;
    x += NEAR;
    y += NEAR;
  }
  return { x, y };
}

export function planWidgetOpen(input: OpenInput): OpenPlan {
  const { request, windowId, widgetUserId } = input;
  if (!request.customUserId && !widgetUserId) return { kind: "stop" };
  const id = request.id.toLowerCase();
  const kind = widgetKind(request.id);
  const declared = kindDeclaration(kind);
  const entry = declared?.entry;
  const hooks = declared?.open;
  const open = input.widgetData.filter((r) => r.window_id === windowId && r.user_id === widgetUserId);
  const current = open.find((r) => r.id === id);

  const refusal = hooks?.refuse?.();
  if (refusal) return { kind: "toast", message: refusal, entry };
  const reopened = (current && hooks?.reopen?.(current, request)) || undefined;

  const topZ = Math.max(BASE_Z_INDEX, ...open.map((r) => r.z_index));
  // What the widget carries once it is on screen, whether it is new or brought back.
  const shown = { id, item_data: request.data, active: true, window_id: request.windowId ?? windowId, user_id: widgetUserId, is_hidden: false };

  if (!current) {
    if (!entry) return { kind: "none" };
    const limit = declared?.limit;
    if (limit != null && open.filter((r) => r.id.includes(kind)).length >= limit) {
      return { kind: "toast", message: `Max active ${limit} ${kind.replace("stk-", "")} reached!`, entry };
    }
    if (!input.canvas) return { kind: "none", entry };
    // A size the request's data asks for is what the content needs; the catalogue's own size
    // shrinks to the visible canvas, so a frame never opens with its close button out of view.
    const size = hooks?.size?.(request.data) ?? fittedToView(entry.width, entry.height, input.canvas, input.zoom);
    const { x, y } = openingPoint(input.canvas, input.zoom, size.width, size.height, input.widgetData);
    const { show: _show, submenu: _submenu, ...template } = entry;
    const record: WidgetRecord = {
      ...template,
      ...shown,
      z_index: 1 + Math.max(topZ, ...input.modalZIndexes),
      width: size.width,
      height: size.height,
      position_x: x,
      position_y: y,
    };
    const opened = hooks?.opened ? () => hooks.opened!(record, request) : undefined;
    return { kind: "add", entry, record, opened };
  }

  if (!request.replace) return { kind: "none", entry, reopened };

  const { width, height } = hooks?.size?.(request.data) ?? current;
  let x = current.position_x;
  let y = current.position_y;
  if (input.canvas && (width !== current.width || height !== current.height)) {
    const z = input.zoom / 100;
    const c = input.canvas;
    if (x + width > c.scrollLeft + c.width / z) x = centre(c.scrollLeft, c.width, input.zoom, width);
    if (y + height > c.scrollTop + c.height / z) y = centre(c.scrollTop, c.height, input.zoom, height);
  }
  return {
    kind: "update",
    entry,
    id,
    reopened,
    fields: {
      ...shown,
      z_index: 1 + topZ,
      width,
      height,
      position_x: x,
      position_y: y,
    },
  };
}

// ---------------------------------------------------------------- the page's side

/** Where the canvas of this window is, set by the canvas while it is on screen. */
let canvasElement: () => HTMLElement | null = () => null;

export function setCanvasElement(read: () => HTMLElement | null): () => void {
  canvasElement = read;
  return () => {
    if (canvasElement === read) canvasElement = () => null;
  };
}

export function currentCanvasView(): CanvasView | null {
  const el = canvasElement();
  if (!el) return null;
  return { scrollLeft: el.scrollLeft, scrollTop: el.scrollTop, width: el.clientWidth, height: el.clientHeight };
}

/** The z-indexes of the modal frames on the page; they count for every later z-index. */
export function modalZIndexes(): number[] {
  if (typeof document === "undefined") return [];
  return [...document.querySelectorAll<HTMLElement>(".modal")]
    .map((el) => Number.parseInt(el.style.zIndex, 10))
    .filter((z) => Number.isFinite(z));
}

/** Opens the widget, focuses it or updates it in place; see planWidgetOpen. */
export function updateActiveWidget(request: OpenRequest): void {
  const widgetUserId = useAccountStore.getState().widgetUserId;
  const store = useWidgetStore.getState();
  const plan = planWidgetOpen({
    request,
    widgetData: store.widgetData,
    windowId: currentWindowLabel(),
    widgetUserId,
    canvas: currentCanvasView(),
    zoom: useZoomLevelStore.getState().zoomLevel,
    modalZIndexes: modalZIndexes(),
  });
  if (plan.kind === "stop") return;
  const entry = plan.entry;
  if (entry) {
    sendLogEvent("screen_view", { firebase_screen: entry.id, firebase_screen_class: entry.label }).catch(() => undefined);
  }
  if (plan.kind === "toast") {
    toast.error(plan.message);
    return;
  }
  kindDeclaration(widgetKind(request.id))?.open?.opening?.(request);
  if (plan.kind === "none" || plan.kind === "update") plan.reopened?.();
  if (plan.kind === "add") {
    store.addWidget(plan.record);
    setFocusedWidget(plan.record.id);
    tell("focusWidget", { id: plan.record.id });
    tell("unminimizeWidget");
    tell("widget_maximize_listener", false);
    plan.opened?.();
  } else if (plan.kind === "update") {
    store.updateWidget(plan.id, plan.fields);
    setFocusedWidget(plan.id);
    tell("focusWidget", { id: plan.id });
  }
  const pin = usePinValidationStore.getState();
  if (entry?.is_pin_required && !pin.pinAuthenticated) pin.setOpenPinForm(true);
  track(request.id.toLowerCase(), { open_from: request.origin });
}

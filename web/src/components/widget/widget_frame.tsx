// The frame every widget draws itself in: a 28 px title bar to drag it by, edge bands to resize
// it, and buttons to minimise, maximise and close it. Position and size live in the widget's
// record; the focused and maximised looks live in the frame.
import { memo, useCallback, useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type ReactNode } from "react";

import { ConfirmProvider } from "../common/confirm";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { setFocusedWidget, useUiStore } from "../../context/workspace/ui_store";
import { BASE_Z_INDEX } from "../../context/workspace/widget_record";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { trackWidgetUnlockAttempted } from "./widget_lock";
import { invoke, tell } from "../../libraries/core";
import { modalZIndexes, updateActiveWidget } from "./widget_opener";
import { useCanvas, useCoreEventLatest as useCoreEvent } from "./canvas_context";
import { MAXIMISABLE_WIDGETS, widgetKind } from "./catalogue";
import { PinLocked } from "./pin_lock";
import { draggedRect, edgeResizer, followPointer, insideView, recordRect, type Rect, type ResizeHandle } from "./frame_geometry";
import { WidgetBoundary, WidgetError } from "./widget_boundary";

export type { ResizeHandle } from "./frame_geometry";
import "./widget.css";

export interface WidgetProps {
  id: string;
  title: ReactNode;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  maxWidth?: number;
  maxHeight?: number;
  customHeaderLeft?: ReactNode;
  customHeaderRight?: ReactNode;
  noMin?: boolean;
  noMax?: boolean;
  noOverflow?: boolean;
  noResize?: boolean;
  resizeHandles?: ResizeHandle[];
  modal?: boolean;
  handleClose?: () => void;
  onCloseWidget?: () => void;
  overflowElem?: ReactNode;
  onResizeStart?: () => void;
  onResizeWidget?: (width: number, height: number) => void;
  x?: number;
  y?: number;
  children?: ReactNode;
}

export const PIN_PAUSE_MS = 10_000;
export const FRAME_TITLE_HEIGHT = 28;

function pausePin(value: boolean) {
  invoke("pause_pin", { value }).catch((e: unknown) => console.error("pause_pin", e));
}

// The core's pause is one flag for the whole page: held from any activity in a PIN widget until
// 10 s after the last one in any of them. The release belongs to the page, not to a frame, so a
// frame that closes while holding still lets the countdown run again.
let pinRelease: ReturnType<typeof setTimeout> | null = null;
function holdPin() {
  pausePin(true);
  if (pinRelease) clearTimeout(pinRelease);
  pinRelease = setTimeout(() => {
    pinRelease = null;
    pausePin(false);
  }, PIN_PAUSE_MS);
}

const Body = memo(function Body({ children }: { children?: ReactNode; item: string }) {
  return <>{children}</>;
});

export function Widget(props: WidgetProps) {
  const {
    id,
    title,
    minWidth = 0,
    minHeight = 0,
    maxWidth = Number.POSITIVE_INFINITY,
    maxHeight = Number.POSITIVE_INFINITY,
    noMin = false,
    // The kind's declaration says whether its frame offers the maximise button.
    noMax = !MAXIMISABLE_WIDGETS.has(widgetKind(id)),
    noOverflow = false,
    noResize = false,
    resizeHandles = ["e", "n", "s", "w"],
    modal = false,
  } = props;
  const canvas = useCanvas();
  const record = useWidgetStore((s) =>
    s.widgetData.find((r) => r.id === id && r.window_id === canvas.windowId && r.user_id === canvas.widgetUserId),
  );
  const focusedId = useUiStore((s) => (id.includes("mtl") ? s.activeTab.mutual : s.activeTab.stock));
  // A frame that cannot be resized keeps the size its component gives, whatever a stored record says.
  const fixedWidth = noResize ? props.width : undefined;
  const fixedHeight = noResize ? props.height : undefined;
  const [rect, setRect] = useState<Rect>(() => ({
    x: record?.position_x ?? props.x ?? 0,
    y: record?.position_y ?? props.y ?? 0,
    width: fixedWidth || record?.width || props.width || 400,
    height: fixedHeight || record?.height || props.height || 400,
  }));
  const [z, setZ] = useState(record?.z_index ?? BASE_Z_INDEX);
  const [focused, setFocused] = useState(false);
  const [minimised, setMinimised] = useState(false);
  const [maximised, setMaximised] = useState<Rect | null>(null);
  const [placed, setPlaced] = useState(!modal);
  const rectRef = useRef(rect);
  rectRef.current = rect;
  const zRef = useRef(z);
  zRef.current = z;
  const dragging = useRef(false);

  // The record's place and stacking follow changes made elsewhere (other windows, the opener),
  // and a record that arrives after the first drawing gives the frame its place; while the frame
  // is dragged its own place wins.
  const recordZ = record?.z_index;
  const px = record?.position_x;
  const py = record?.position_y;
  const pw = record?.width;
  const ph = record?.height;
  useEffect(() => {
    if (recordZ !== undefined && !dragging.current) setZ(recordZ);
  }, [recordZ]);
  // The first place a record gives (a restored layout, perhaps saved in a larger window) is brought
  // inside the visible canvas as an opening would place the frame, and the record keeps that place.
  const fromRecord = useRef(false);
  const bringInside = useEffectEvent((r: Rect): Rect => {
    const el = canvas.view();
    if (modal || !el) return r;
    const zf = canvas.zoom / 100;
    const view = { x: el.scrollLeft / zf, y: el.scrollTop / zf, width: el.clientWidth / zf, height: el.clientHeight / zf };
    const inside = insideView(r, view, noResize ? null : { minWidth, minHeight });
    if (inside.x !== r.x || inside.y !== r.y || inside.width !== r.width || inside.height !== r.height) {
      useWidgetStore.getState().updateWidget(id, { position_x: inside.x, position_y: inside.y, width: inside.width, height: inside.height });
    }
    return inside;
  });
  useLayoutEffect(() => {
    if (px === undefined || py === undefined || pw === undefined || ph === undefined || dragging.current) return;
    const width = fixedWidth || pw;
    const height = fixedHeight || ph;
    const r = rectRef.current;
    const next = r.x === px && r.y === py && r.width === width && r.height === height ? r : recordRect({ position_x: px, position_y: py, width, height }, r);
    const first = !fromRecord.current;
    fromRecord.current = true;
    setRect(first ? bringInside(next) : next);
  }, [px, py, pw, ph, fixedWidth, fixedHeight]);

  // Modal frames appear at the centre of the visible part of the canvas, once.
  const centre = useEffectEvent(() => {
    const view = canvas.view();
    const zf = canvas.zoom / 100;
    if (view) {
      setRect((r) => ({
        ...r,
        x: Math.max(0, Math.floor(view.scrollLeft + (view.clientWidth / zf - r.width) / 2)),
        y: Math.max(0, Math.floor(view.scrollTop + (view.clientHeight / zf - r.height) / 2)),
      }));
    }
    setPlaced(true);
  });
  useEffect(() => {
    if (modal) centre();
  }, [modal]);

  const topZ = useCallback(() => {
    const own = useWidgetStore
      .getState()
      .listWidgets(canvas.windowId, canvas.widgetUserId)
      .map((r) => r.z_index);
    return 1 + Math.max(BASE_Z_INDEX, ...own, ...modalZIndexes());
  }, [canvas.windowId, canvas.widgetUserId]);

  const bringToFront = useCallback(() => {
    if (record?.is_hidden) return;
    if (modal) return setZ(topZ());
    if (focused || focusedId === id) return;
    setZ(topZ());
    setFocusedWidget(id);
    tell("focusWidget", { id });
  }, [record?.is_hidden, modal, focused, focusedId, id, topZ]);

  useCoreEvent<{ id?: string }>("focusWidget", (payload) => {
    const mine = payload?.id === id;
    setFocused(mine);
    if (!mine) return;
    setMinimised(false);
    const store = useWidgetStore.getState();
    if (record?.is_hidden) store.updateWidget(id, { is_hidden: false });
    const next = topZ();
    setZ(next);
    if (!dragging.current) store.updateZIndex(id, next);
  });

  const restore = useCallback(() => {
    setMaximised((saved) => {
      if (!saved) return saved;
      setRect(saved);
      tell("widget_maximize_listener", false);
      return null;
    });
  }, []);

  useCoreEvent("unminimizeWidget", () => restore());

  useEffect(() => {
    if (!maximised) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && restore();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [maximised, restore]);

  const pinActivity = () => {
    if (record?.is_pin_required) holdPin();
  };

  const onBodyClick = () => {
    if (!record?.is_pin_required) return;
    const pin = usePinValidationStore.getState();
    if (pin.pinAuthenticated) return;
    trackWidgetUnlockAttempted(id);
    pin.setOpenPinForm(true);
  };

  const store = () => useWidgetStore.getState();

  const startDrag = (e: React.MouseEvent) => {
    if (e.button !== 0 || maximised) return;
    if ((e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    bringToFront();
    dragging.current = true;
    useUiStore.getState().setIsWidgetDragging(true);
    const start = rectRef.current;
    followPointer(e, canvas.zoom, (dx, dy) => setRect(draggedRect(start, dx, dy)), () => {
      dragging.current = false;
      useUiStore.getState().setIsWidgetDragging(false);
      const r = rectRef.current;
      store().updateWidget(id, {
        position_x: Math.max(0, Math.round(r.x)),
        position_y: Math.max(0, Math.round(r.y)),
        z_index: zRef.current,
      });
    });
  };

  const startResize = (edge: ResizeHandle) => (e: React.MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    bringToFront();
    props.onResizeStart?.();
    dragging.current = true;
    const step = edgeResizer(edge, rectRef.current, { minWidth, minHeight, maxWidth, maxHeight });
    followPointer(e, canvas.zoom, (dx, dy) => setRect((r) => step(r, dx, dy)), () => {
      dragging.current = false;
      const r = rectRef.current;
      const width = Math.round(r.width);
      const height = Math.round(r.height);
      props.onResizeWidget?.(width, height);
      store().updateWidget(id, {
        width,
        height,
        position_x: Math.max(0, Math.round(r.x)),
        position_y: Math.max(0, Math.round(r.y)),
        z_index: zRef.current,
      });
    });
  };

  const minimise = () => {
    setMinimised(true);
    setFocused(false);
    const others = store()
      .visibleWidgets(canvas.windowId, canvas.widgetUserId)
      .filter((r) => r.id !== id)
      .sort((a, b) => b.z_index - a.z_index);
    const top = others[0];
    if (top) updateActiveWidget({ id: top.id, data: top.item_data, replace: true, origin: id });
  };

  const maximise = () => {
    const view = canvas.view();
    const zf = canvas.zoom / 100;
    setMaximised(rectRef.current);
    setRect({
      x: 0,
      y: 0,
      width: view ? view.clientWidth / zf : rectRef.current.width,
      height: view ? view.clientHeight / zf : rectRef.current.height,
    });
    tell("widget_maximize_listener", true);
  };

  const close = () => {
    if (modal) return props.handleClose?.();
    props.onCloseWidget?.();
    store().removeWidget(id, canvas.windowId);
  };

  const shownFocused = focused || focusedId === id;
  const hidden = minimised || (!!record?.is_hidden && !focused) || !placed;
  const canResize = !noResize && !maximised;

  return (
    <div
      className={`kp-widget${modal ? " modal" : ""}${shownFocused ? " kp-widget-focused" : ""}`}
      data-widget-id={id}
      data-testid={`widget-${id}`}
      style={{
        left: rect.x,
        top: rect.y,
        width: rect.width,
        height: rect.height,
        zIndex: z,
        display: hidden ? "none" : undefined,
      }}
      onMouseDown={() => {
        bringToFront();
        pinActivity();
      }}
      onKeyDown={pinActivity}
    >
      <div className="kp-widget-title" onMouseDown={startDrag}>
        <span className="kp-widget-title-text">{title}</span>
        {props.customHeaderLeft}
        <span className="kp-widget-title-fill" />
        {props.customHeaderRight}
        {!noMin && (
          <button
            type="button"
            aria-label="Minimise"
            // Pressing it must not bring the frame to the front: that focus would show it again.
            onMouseDown={(e) => {
              e.stopPropagation();
              pinActivity();
            }}
            onClick={minimise}
          >
            &#x2013;
          </button>
        )}
        {!noMax &&
          (maximised ? (
            <button type="button" aria-label="Restore" onClick={restore}>
              &#x2750;
            </button>
          ) : (
            <button type="button" aria-label="Maximise" onClick={maximise}>
              &#x25A1;
            </button>
          ))}
        <button type="button" aria-label="Close" onClick={close}>
          &#x2715;
        </button>
      </div>
      <div className={`kp-widget-body${noOverflow ? "" : " kp-widget-scroll"}`} onClick={onBodyClick}>
        <ConfirmProvider>
          <WidgetBoundary widgetId={id} fallback={(retry) => <WidgetError onRetry={retry} />}>
            {record?.is_pin_required ? (
              <PinLocked>
                <Body item={JSON.stringify(record.item_data ?? null)}>{props.children}</Body>
              </PinLocked>
            ) : (
              <Body item={JSON.stringify(record?.item_data ?? null)}>{props.children}</Body>
            )}
          </WidgetBoundary>
        </ConfirmProvider>
        {props.overflowElem}
      </div>
      {canResize &&
        resizeHandles.map((edge) => (
          <div key={edge} className={`kp-widget-edge kp-widget-edge-${edge}`} data-edge={edge} onMouseDown={startResize(edge)} />
        ))}
    </div>
  );
}

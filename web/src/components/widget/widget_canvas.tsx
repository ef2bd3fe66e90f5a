// A free-form canvas: one frame per widget of this window and account, scaled by the zoom, and
// large enough that every widget can be scrolled to.
import { useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useLocation } from "react-router";

import { useAccountStore } from "../../context/auth/auth_stores";
import { setFocusedWidget, useZoomLevelStore } from "../../context/workspace/ui_store";
import type { WidgetRecord } from "../../context/workspace/widget_record";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { CANVAS_ELEMENT_ID } from "../../context/workspace/canvas_capture";
import { emit } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { setCanvasElement } from "../../libraries/widget_opener";
import { CanvasContext, useCoreEventLatest, type CanvasInfo } from "./canvas_context";
import { flattenCatalogue, MAXIMISABLE_WIDGETS, widgetKind } from "./catalogue";
import { Widget } from "./widget_frame";
import "./widget.css";

export interface WidgetComponentProps {
  record: WidgetRecord;
}

/** Until a kind has its own component, its frame shows the kind's title and an empty body. */
function PlaceholderWidget({ record }: WidgetComponentProps) {
  return (
    <Widget
      id={record.id}
      title={record.label}
      width={record.width}
      height={record.height}
      noMax={!MAXIMISABLE_WIDGETS.has(widgetKind(record.id))}
    >
      <div className="kp-widget-placeholder" style={{ padding: 8 }} data-kind={widgetKind(record.id)}>
        {record.label}
      </div>
    </Widget>
  );
}

/** The component of each widget kind. */
export const widgetComponents: Record<string, ComponentType<WidgetComponentProps>> = Object.fromEntries(
  flattenCatalogue()
    .filter((e) => e.width > 0 && e.id !== "separator")
    .map((e) => [e.id, PlaceholderWidget]),
);

export function WidgetCanvas({ windowId = currentWindowLabel() }: { windowId?: string }) {
  const widgetUserId = useAccountStore((s) => s.widgetUserId);
  const zoom = useZoomLevelStore((s) => s.zoomLevel);
  const all = useWidgetStore((s) => s.widgetData);
  const records = useMemo(
    () => all.filter((r) => r.window_id === windowId && r.user_id === widgetUserId),
    [all, windowId, widgetUserId],
  );
  const view = useRef<HTMLDivElement>(null);
  const [viewSize, setViewSize] = useState({ width: 0, height: 0 });
  const [frozen, setFrozen] = useState(false);
  const location = useLocation();

  useEffect(() => setCanvasElement(() => view.current), []);

  useEffect(() => {
    const measure = () => {
      const el = view.current;
      if (el) setViewSize({ width: el.clientWidth, height: el.clientHeight });
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);

  useCoreEventLatest<boolean>("widget_maximize_listener", (maximised) => {
    setFrozen(!!maximised);
    if (maximised) view.current?.scrollTo?.(0, 0);
  });

  // A navigation that names a widget focuses it.
  const routeWidget = (location.state as { widgetId?: unknown } | null)?.widgetId;
  useEffect(() => {
    if (typeof routeWidget !== "string" || !routeWidget) return;
    setFocusedWidget(routeWidget);
    emit("focusWidget", { id: routeWidget }).catch(() => undefined);
  }, [routeWidget]);

  const z = zoom / 100;
  const width = Math.max(viewSize.width / z, ...records.map((r) => r.position_x + r.width));
  const height = Math.max(viewSize.height / z, ...records.map((r) => r.position_y + r.height));
  const info: CanvasInfo = useMemo(() => ({ windowId, widgetUserId, zoom, view: () => view.current }), [windowId, widgetUserId, zoom]);

  return (
    <CanvasContext.Provider value={info}>
      <div
        ref={view}
        id={CANVAS_ELEMENT_ID}
        className="kp-canvas"
        data-testid="widget-canvas"
        style={{ overflow: frozen ? "hidden" : "auto" }}
      >
        <div
          className="kp-canvas-container"
          style={{
            width,
            height,
            transform: `scale(${z})`,
            marginRight: z < 1 ? `${-(1 - z) * 100}%` : undefined,
            marginBottom: z < 1 ? `${-(1 - z) * 100}%` : undefined,
          }}
        >
          {records.map((r) => {
            const Component = widgetComponents[widgetKind(r.id)];
            return Component ? <Component key={r.id} record={r} /> : null;
          })}
        </div>
      </div>
    </CanvasContext.Provider>
  );
}

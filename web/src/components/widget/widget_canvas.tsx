// A free-form canvas: one frame per widget of this window and account, scaled by the zoom, and
// large enough that every widget can be scrolled to.
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ComponentType, type ReactNode } from "react";
import { useLocation } from "react-router";

import { useAccountStore } from "../../context/auth/auth_stores";
import { setFocusedWidget, useZoomLevelStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { CANVAS_ELEMENT_ID } from "../../context/workspace/canvas_capture";
import { emit } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { setCanvasElement } from "./widget_opener";
import { CanvasContext, useCoreEventLatest, type CanvasInfo } from "./canvas_context";
import { STORED_KINDS, WIDGET_KINDS, widgetKind } from "./catalogue";
import { WidgetBoundary, WidgetError } from "./widget_boundary";
import { Widget } from "./widget_frame";
import type { WidgetComponentProps, WidgetLoader } from "./widget_kind";
import "./widget.css";

export type { WidgetComponentProps } from "./widget_kind";

/** A frame with the kind's title and the given body, as the kind's own component would draw it. */
function KindFrame({ record, children }: WidgetComponentProps & { children?: ReactNode }) {
  return (
    <Widget id={record.id} title={record.label} width={record.width} height={record.height}>
      {children}
    </Widget>
  );
}

/** Until a kind has its own component, its frame shows the kind's title and an empty body. */
function PlaceholderWidget({ record }: WidgetComponentProps) {
  return (
    <KindFrame record={record}>
      <div className="kp-widget-placeholder" style={{ padding: 8 }} data-kind={widgetKind(record.id)}>
        {record.label}
      </div>
    </KindFrame>
  );
}

/** A kind's component, loaded when first drawn; `reload` tries a failed load again. */
export type LoadedWidget = ComponentType<WidgetComponentProps> & { reload?(): void };

/**
 * A kind's component, loaded when first drawn. A load that failed stays failed (React draws a
 * failing widget more than once before its boundary shows) until the boundary's retry reloads it.
 */
export function loadedWidget(load: WidgetLoader): LoadedWidget {
  let failed = false;
  const attempt = () => lazy(() => load().catch((e: unknown) => ((failed = true), Promise.reject(e))));
  let Loaded = attempt();
  const component: LoadedWidget = (props: WidgetComponentProps) => <Loaded {...props} />;
  component.reload = () => {
    if (!failed) return;
    failed = false;
    Loaded = attempt();
  };
  return component;
}

/** The component of each widget kind (the catalogue is installed before this module loads). */
export const widgetComponents: Record<string, LoadedWidget> = Object.fromEntries(
  [...WIDGET_KINDS, ...STORED_KINDS].filter((k) => k.entry.width > 0 && k.entry.id !== "separator").map((k) => [
    k.entry.id,
    k.load ? loadedWidget(k.load) : PlaceholderWidget,
  ]),
);

/** One widget of the canvas, kept apart from the others by its own boundary. */
function CanvasWidget({ record }: WidgetComponentProps) {
  const Component = widgetComponents[widgetKind(record.id)];
  if (!Component) return null;
  return (
    <WidgetBoundary
      widgetId={record.id}
      fallback={(retry) => (
        <KindFrame record={record}>
          <WidgetError
            onRetry={() => {
              Component.reload?.();
              retry();
            }}
          />
        </KindFrame>
      )}
    >
      <Suspense fallback={null}>
        <Component record={record} />
      </Suspense>
    </WidgetBoundary>
  );
}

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
          {records.map((r) => (
            <CanvasWidget key={r.id} record={r} />
          ))}
        </div>
      </div>
    </CanvasContext.Provider>
  );
}

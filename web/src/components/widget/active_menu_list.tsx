// The 24 px strip of open widgets under the header.
import { useMemo, useRef, useState } from "react";
import { useHotkeys } from "react-hotkeys-hook";
import { useLocation } from "react-router";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { setFocusedWidget, useUiStore } from "../../context/workspace/ui_store";
import type { WidgetRecord } from "../../context/workspace/widget_record";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { emit } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { kindOfWidget } from "./catalogue";
import "./widget.css";

/** The tab's text: what the kind makes of its record (the stock or watchlist it shows), else the label. */
export function stripLabel(r: WidgetRecord): string {
  return kindOfWidget(r.id)?.stripLabel?.(r) ?? r.label;
}

/**
 * The strip's order: the user's order for the widgets still open, new ones at the end. The order
 * lives in the strip only; the store's list keeps its own.
 */
export function stripOrder(order: readonly string[], open: readonly string[]): string[] {
  const present = new Set(open);
  const kept = order.filter((id) => present.has(id));
  const known = new Set(kept);
  return [...kept, ...open.filter((id) => !known.has(id))];
}

/** `order` with `moved` put where `target` stands (before it when moving left, after when right). */
export function moveInOrder(order: readonly string[], moved: string, target: string): string[] {
  const from = order.indexOf(moved);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return [...order];
  const next = order.filter((id) => id !== moved);
  next.splice(to, 0, moved);
  return next;
}

function tell(event: string, payload?: unknown) {
  emit(event, payload).catch(() => undefined);
}

export function ActiveMenuList({ windowId = currentWindowLabel() }: { windowId?: string }) {
  const { pathname } = useLocation();
  const widgetUserId = useAccountStore((s) => s.widgetUserId);
  const all = useWidgetStore((s) => s.widgetData);
  const family = pathname.startsWith("/stock") ? "stk" : "mtl";
  const focused = useUiStore((s) => (family === "stk" ? s.activeTab.stock : s.activeTab.mutual));
  const strip = useRef<HTMLDivElement>(null);
  const list = useMemo(
    () => (pathname === "/workspace" ? [] : all.filter((r) => r.window_id === windowId && r.id.includes(family))),
    [all, windowId, family, pathname],
  );

  // Dragged tabs reorder the strip; the native drag events are enough for one row of tabs.
  const [userOrder, setUserOrder] = useState<string[]>([]);
  const dragged = useRef<string | null>(null);
  const ordered = useMemo(() => {
    const byId = new Map(list.map((r) => [r.id, r]));
    return stripOrder(userOrder, list.map((r) => r.id)).map((id) => byId.get(id)!);
  }, [list, userOrder]);
  const dropOn = (target: string) => {
    const moved = dragged.current;
    dragged.current = null;
    if (!moved) return;
    setUserOrder((o) => moveInOrder(stripOrder(o, list.map((r) => r.id)), moved, target));
  };

  const clearAll = () => useWidgetStore.getState().removeAllWidgets(windowId, widgetUserId);
  useHotkeys("mod+l", clearAll, { preventDefault: true }, [windowId, widgetUserId]);

  const choose = (r: WidgetRecord) => {
    setFocusedWidget(r.id);
    tell("focusWidget", { id: r.id });
    tell("unminimizeWidget");
    tell("widget_maximize_listener", false);
    const pin = usePinValidationStore.getState();
    if (r.is_pin_required && !pin.pinAuthenticated) {
      pin.setDelayedWidgetId(r.id);
      pin.setOpenPinForm(true);
    }
    if (r.is_hidden) useWidgetStore.getState().updateWidget(r.id, { is_hidden: false });
    setTimeout(() => {
      const view = document.getElementById("widget-canvas");
      const w = view?.clientWidth ?? 1024;
      const h = view?.clientHeight ?? 1024;
      view?.scrollTo?.({ top: r.position_y + r.height - h, left: r.position_x + r.width - w, behavior: "smooth" });
    }, 500);
  };

  return (
    <div className="kp-strip" data-testid="active-widgets">
      <button type="button" aria-label="Scroll left" onClick={() => strip.current?.scrollBy?.({ left: -100 })}>
        &#x2039;
      </button>
      <div ref={strip} style={{ display: "flex", overflow: "hidden", flex: 1 }}>
        {ordered.map((r) => (
          <div
            key={r.id}
            className="kp-strip-tab"
            role="tab"
            aria-selected={r.id === focused}
            data-widget-id={r.id}
            draggable
            onDragStart={() => {
              dragged.current = r.id;
            }}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.preventDefault();
              dropOn(r.id);
            }}
            onDragEnd={() => {
              dragged.current = null;
            }}
            onClick={() => choose(r)}
          >
            <span aria-hidden="true">&#x2807;</span>
            <span>{stripLabel(r)}</span>
            <button
              type="button"
              aria-label={`Close ${r.label}`}
              onClick={(e) => {
                e.stopPropagation();
                useWidgetStore.getState().removeWidget(r.id, windowId);
              }}
            >
              &#x2715;
            </button>
          </div>
        ))}
      </div>
      <button type="button" aria-label="Scroll right" onClick={() => strip.current?.scrollBy?.({ left: 100 })}>
        &#x203A;
      </button>
      <button type="button" onClick={clearAll}>
        Clear all
      </button>
    </div>
  );
}

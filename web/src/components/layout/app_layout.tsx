// The frame of every signed-in screen: the workspace tab strip, the header, the strip of open
// widgets, the screen and the footer; the global search lives as long as it does.
import { useEffect, useRef } from "react";
import { useHotkeys } from "react-hotkeys-hook";
import { Outlet, useLocation, useNavigate } from "react-router";

import { emit } from "../../libraries/core";
import { useSessionEndedSignOut } from "../../context/auth/auth_provider";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useTradingAccountsCash } from "../../context/stores/cash_position_store";
import { useLayoutReactions } from "../../context/stores/reactions";
import { useLivePositions, usePositionReloads } from "../../context/stores/stock_position_store";
import { MAX_ZOOM, MIN_ZOOM, ZOOM_STEP, useZoomLevelStore } from "../../context/workspace/ui_store";
import { ActiveMenuList } from "../widget/active_menu_list";
import { isProvided, Slot } from "../widget/slot";
import { WorkspaceTabContainer } from "../workspace/workspace_tabs";
import { LayoutFooter } from "./footer";
import { GlobalSearch } from "./global_search";
import { LayoutHeader } from "./layout_header";
import { NewPinForNewAccount } from "./new_pin";
import { usePriceMovementNotifier } from "./price_movement_notifier";
import "./layout.css";

/** The zoom after a zoom key: steps of 10 within 50 to 150, or back to 100. */
export function nextZoom(zoom: number, key: "in" | "out" | "reset"): number {
  if (key === "reset") return 100;
  if (key === "in") return zoom < MAX_ZOOM ? zoom + ZOOM_STEP : zoom;
  return zoom > MIN_ZOOM ? zoom - ZOOM_STEP : zoom;
}

/** The screen that shows an account's widgets; null for accounts without one. */
export const screenOfAccount = (widgetUserId: string) =>
  widgetUserId.endsWith("T") ? "/stock" : widgetUserId.endsWith("F") ? "/mutual" : null;

const ZOOM_KEYS: ReadonlyArray<[string, "in" | "out" | "reset"]> = [
  ["mod+equal", "in"],
  ["mod+minus", "out"],
  ["mod+0", "reset"],
];

/**
 * Signs out when the session ends, moves to the screen of a newly chosen account, and owns the
 * zoom keys. The screen of the account is only followed on a change: a window opened on
 * "/workspace" or on a workspace's own address stays there.
 */
export function useHeaderHandler(): void {
  useSessionEndedSignOut();
  const widgetUserId = useAccountStore((s) => s.widgetUserId);
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const seen = useRef(widgetUserId);
  useEffect(() => {
    if (seen.current === widgetUserId) return;
    seen.current = widgetUserId;
    const target = screenOfAccount(widgetUserId);
    if (target && !pathname.startsWith(target)) void navigate(target);
  }, [widgetUserId, pathname, navigate]);

  useHotkeys(
    ZOOM_KEYS.map(([keys]) => keys),
    (_e, handler) => {
      const key = ZOOM_KEYS.find(([keys]) => keys === handler.hotkey)?.[1];
      if (!key) return;
      const zoom = useZoomLevelStore.getState();
      zoom.setZoomLevel(nextZoom(zoom.zoomLevel, key));
    },
    { preventDefault: true },
  );
}

// The core's start-up figure ends when the signed-in workspace is first on screen.
const WORKSPACE_READY_EVENT = "workspace_ready";
let workspaceReadyTold = false;

/** Tells the core, once a page load, that the signed-in frame has been drawn. */
function useWorkspaceReadyTell(): void {
  useEffect(() => {
    if (workspaceReadyTold) return;
    // After the frame's first paint, not merely its mount.
    const frame = requestAnimationFrame(() => {
      workspaceReadyTold = true;
      emit(WORKSPACE_READY_EVENT).catch(() => undefined);
    });
    return () => cancelAnimationFrame(frame);
  }, []);
}

export function AppLayout() {
  useHeaderHandler();
  useWorkspaceReadyTell();
  useTradingAccountsCash();
  useLayoutReactions(useAccountStore((s) => s.currentUserId));
  usePositionReloads();
  useLivePositions();
  usePriceMovementNotifier();
  return (
    <div data-frame="AppLayout" className="kp-app-layout">
      <div className="kp-tab-strip">
        <WorkspaceTabContainer />
      </div>
      <LayoutHeader />
      <div className="kp-widget-strip">
        <ActiveMenuList />
      </div>
      <main className="kp-screen">
        <Outlet />
      </main>
      <LayoutFooter />
      {isProvided("global-search") ? <Slot name="global-search" /> : <GlobalSearch />}
      <NewPinForNewAccount />
    </div>
  );
}

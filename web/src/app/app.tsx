// The top of every window's page: shortcuts, the close confirmation, the offline overlay, the
// routes and the toast area.
import { useEffect } from "react";
import { BrowserRouter } from "react-router";

import { useConfirm } from "../components/common/confirm";
import { Toaster } from "../components/common/toaster";
import "../components/common/common.css";
import { useAppServices } from "../context/app_services";
import { useCloseConfirmation } from "./close_confirmation";
import { CoreCheckPanel } from "./core_check_panel";
import { useAppHotkeys } from "./hotkeys";
import { OfflinePage } from "./offline_page";
import { useOnlineStatus } from "./online_status";
import { AppRoutes } from "./routes";
import { StoreCheckPanel } from "./store_check_panel";

export const PRODUCT_NAME = "Kovra Plus";

// The browser and window tests open the page with "?e2e=1" to drive the call module by hand.
function wantsCoreCheck(): boolean {
  return typeof window !== "undefined" && new URLSearchParams(window.location.search).get("e2e") === "1";
}

// Tooltips would stay where they were drawn while their anchor scrolls away.
function useHideTooltipsOnScroll(): void {
  useEffect(() => {
    const onScroll = () => {
      for (const el of document.querySelectorAll<HTMLElement>('[role="tooltip"]')) el.style.display = "none";
    };
    window.addEventListener("scroll", onScroll, true);
    return () => window.removeEventListener("scroll", onScroll, true);
  }, []);
}

function useReadyMark(): void {
  // The window smoke test waits for this mark before it looks at the rendered page.
  useEffect(() => {
    document.body.dataset.ready = "1";
  }, []);
}

function WindowPage() {
  const confirm = useConfirm();
  const { logout } = useAppServices();
  const { status, reconnect } = useOnlineStatus();
  useAppHotkeys();
  useHideTooltipsOnScroll();
  useCloseConfirmation(confirm, logout);
  return (
    <div className="disable-select" style={{ minHeight: "100vh", borderRadius: 8, position: "relative" }}>
      {status === "offline" && <OfflinePage reconnect={reconnect} />}
      <BrowserRouter basename="/">
        <AppRoutes />
      </BrowserRouter>
      <Toaster />
    </div>
  );
}

function CoreCheckPage() {
  return (
    <div className="size-full" style={{ minHeight: "100vh", padding: 16 }}>
      <h1 style={{ margin: 0, fontWeight: 600 }}>{PRODUCT_NAME}</h1>
      <CoreCheckPanel />
      <StoreCheckPanel />
    </div>
  );
}

export function App() {
  useReadyMark();
  return wantsCoreCheck() ? <CoreCheckPage /> : <WindowPage />;
}

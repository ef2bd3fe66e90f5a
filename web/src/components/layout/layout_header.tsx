// The 40 px header of the signed-in frame: logo, search box, the menus of the screen, the lock
// button, the buy and sell shortcut, the notification bell and the account selector.
import { useState } from "react";
import { useLocation } from "react-router";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useGlobalSearchStore } from "../../context/stores/global_search_store";
import { recordManualLock } from "../widget/widget_lock";
import { emit } from "../../libraries/core";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { updateActiveWidget, type OpenRequest } from "../widget/widget_opener";
import { HafDayNotification } from "../notifications/half_day_notification";
import { NotificationWidget } from "../notifications/notification_widget";
import { Icon } from "../common/icons";
import { IMAGES } from "../common/images";
import { OutsideClickDetector } from "../common/outside_click_detector";
import { MenuMutual, MenuProfile, MenuStock } from "../widget/menus";
import { AccountSelector } from "./account_selector";

export function SearchBox() {
  const toggle = useGlobalSearchStore((s) => s.toggle);
  return (
    <button type="button" data-testid="search-box" className="kp-search-box" onClick={toggle}>
      <Icon name="search" size={14} /> Search
    </button>
  );
}

export function LockButton() {
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const onClick = () => {
    if (unlocked) {
      recordManualLock();
      emit("show_pin_form").catch((e: unknown) => console.error("[emit] show_pin_form", e));
    } else {
      usePinValidationStore.getState().setOpenPinForm(true);
    }
  };
  return (
    <button
      type="button"
      data-testid="lock-button"
      className={unlocked ? "kp-lock" : "kp-lock kp-lock-locked"}
      style={{ width: 64 }}
      onClick={onClick}
    >
      <Icon name={unlocked ? "unlock" : "lock"} size={14} /> {unlocked ? "Hide" : "Show"}
    </button>
  );
}

/** The widget the shortcut opens for a side on a screen; null elsewhere. */
export function shortcutRequest(pathname: string, side: "B" | "S", suffix: string): OpenRequest | null {
  const common = { replace: true, origin: "buy-sell-shortcut-header" };
  if (pathname.startsWith("/stock")) {
    return { id: `stk-simple-order-${suffix}`, data: { stockCode: "", buySell: side }, ...common };
  }
  if (pathname.startsWith("/mutual")) return { id: side === "B" ? "mtl-buy-order" : "mtl-sell-order", ...common };
  return null;
}

export function BuySellShortcut({ open = updateActiveWidget }: { open?: (request: OpenRequest) => void }) {
  const { pathname } = useLocation();
  const click = (side: "B" | "S") => {
    const request = shortcutRequest(pathname, side, generateAlphaNumRandom(10));
    if (request) open(request);
  };
  return (
    <div className="kp-buy-sell" style={{ display: "flex" }}>
      <button type="button" className="kp-buy" onClick={() => click("B")}>
        Buy
      </button>
      <button type="button" className="kp-sell" onClick={() => click("S")}>
        Sell
      </button>
    </div>
  );
}

export function NotificationBell() {
  const [open, setOpen] = useState(false);
  return (
    <OutsideClickDetector onOutsideClick={() => setOpen(false)}>
      <HafDayNotification />
      <div style={{ position: "relative" }}>
        <button type="button" aria-label="Notification" data-testid="notification-bell" onClick={() => setOpen((o) => !o)} className="kp-header-button">
          <Icon name="bell" size={16} />
        </button>
        {open && (
          <div role="dialog" className="kp-popover" style={{ width: 380, height: 400, right: 0, display: "flex", flexDirection: "column" }}>
            <div style={{ height: 24, display: "flex", alignItems: "center", justifyContent: "space-between", padding: "0 8px" }}>
              <span>Notification</span>
              <button type="button" aria-label="Close" onClick={() => setOpen(false)}>
                <Icon name="close" size={12} />
              </button>
            </div>
            <div style={{ flex: 1, minHeight: 0 }}>
              <NotificationWidget />
            </div>
          </div>
        )}
      </div>
    </OutsideClickDetector>
  );
}

export function LayoutHeader() {
  const { pathname } = useLocation();
  const onWorkspace = pathname === "/workspace";
  return (
    <header data-testid="layout-header" className="kp-layout-header">
      <img src={IMAGES.logoplus} alt="logoplus" style={{ height: 24 }} />
      <SearchBox />
      <div className="kp-header-menus" style={{ display: "flex", flex: 1, minWidth: 0 }}>
        {pathname.startsWith("/stock") && <MenuStock />}
        {pathname.startsWith("/mutual") && <MenuMutual />}
        {!onWorkspace && <MenuProfile />}
      </div>
      {!onWorkspace && <LockButton />}
      {!onWorkspace && <BuySellShortcut />}
      <NotificationBell />
      <AccountSelector />
    </header>
  );
}

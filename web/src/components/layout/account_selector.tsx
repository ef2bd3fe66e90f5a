// The account selector of the header: the chosen account, and a popover with the portfolio
// summary, the user's accounts and the sign-out.
import { useState } from "react";
import { useNavigate } from "react-router";

import { useAuth } from "../../context/auth/auth_provider";
import { useAccountStore, useIsDevStore } from "../../context/auth/auth_stores";
import { useUserInfo } from "../../context/auth/use_user_info";
import { sqlWidgetTable } from "../../context/workspace/widget_table";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { emit, invoke } from "../../libraries/core";
import { updateActiveWidget } from "../widget/widget_opener";
import { OutsideClickDetector } from "../common/outside_click_detector";
import { AllPortfolio } from "./portfolio_summary";

const KIND_NAMES: Record<string, string> = { T: "Stock Regular", M: "Stock Margin", F: "Mutual Fund", B: "Bond" };

export const accountKind = (code: string) => KIND_NAMES[code.slice(-1)] ?? "Unknown";

/** The accounts the list shows: T, then M, then F, each kind in the token's order. */
export function listedAccounts(codes: readonly string[]): string[] {
  return ["T", "M", "F"].flatMap((letter) => codes.filter((c) => c.endsWith(letter)));
}

export interface AccountValues {
  currentUserId: string;
  widgetUserId: string;
  previousUserId: string;
}

export type WidgetLoad = { kind: "fund" } | { kind: "workspace"; id: string } | { kind: "reinit" };

export interface AccountSwitch {
  load: WidgetLoad;
  next: AccountValues;
}

/** What choosing `chosen` does; null when it is already the current account. */
export function planAccountSwitch(
  chosen: string,
  current: AccountValues,
  accounts: readonly string[],
  activeWorkspaceId: string,
): AccountSwitch | null {
  if (chosen === current.currentUserId) return null;
  const load: WidgetLoad = chosen.endsWith("F")
    ? { kind: "fund" }
    : activeWorkspaceId
      ? { kind: "workspace", id: activeWorkspaceId }
      : { kind: "reinit" };
  const trading = accounts.filter((c) => c.endsWith("T"));
  // A margin account, or one of several regular accounts, shows the first regular account's widgets.
  const sharesWidgets = chosen.endsWith("M") || (chosen.endsWith("T") && trading.length > 1);
  const widgetUserId = sharesWidgets && trading.length ? trading[0] : chosen;
  return { load, next: { previousUserId: current.currentUserId, currentUserId: chosen, widgetUserId } };
}

async function loadFundWidgets(account: string): Promise<void> {
  const list = await sqlWidgetTable.load(account);
  const others = useWidgetStore.getState().widgetData.filter((r) => !r.id.includes("mtl"));
  useWidgetStore.getState().setWidgetData([...others, ...list]);
}

function applySwitch(plan: AccountSwitch, chosen: string, navigate: (to: string) => void): void {
  const load = plan.load;
  if (load.kind === "fund") {
    loadFundWidgets(chosen).catch((e: unknown) => console.error("Failed to load fund widgets", e));
  } else if (load.kind === "workspace") {
    useWorkspaceStore.getState().loadWorkspace(load.id);
  } else {
    useWidgetStore.getState().setWidgetData([]);
    setTimeout(() => void emit("reinit_widget").catch(() => undefined), 1000);
    navigate("/stock");
  }
  const store = useAccountStore.getState();
  store.setPreviousUserId(plan.next.previousUserId);
  store.setCurrentUserId(plan.next.currentUserId);
  store.setIsFakeUserId(false);
  store.setWidgetUserId(plan.next.widgetUserId);
}

function MenuDebug({ accounts }: { accounts: readonly string[] }) {
  const isDev = useIsDevStore((s) => s.isDev);
  if (!isDev) return null;
  const openSubscriptionDebug = () => {
    const first = accounts.find((c) => c.endsWith("T"));
    if (!first) return;
    const store = useAccountStore.getState();
    store.setCurrentUserId(first);
    store.setWidgetUserId(first);
    store.setIsFakeUserId(false);
    updateActiveWidget({ id: "stk-debug-orderbook-subscription", customUserId: first, replace: true, origin: "menu" });
  };
  const devtools = () => invoke("open_devtools", { label: "main" }).catch((e: unknown) => console.error(e));
  return (
    <div className="kp-debug-menu">
      <div style={{ fontWeight: 600 }}>Debug</div>
      <button type="button" onClick={openSubscriptionDebug}>Orderbook Subscription</button>
      <button type="button" onClick={devtools}>Developer Tools</button>
      <button type="button" onClick={() => window.location.reload()}>Reload</button>
    </div>
  );
}

export function AccountSelector() {
  const currentUserId = useAccountStore((s) => s.currentUserId);
  const info = useUserInfo();
  const accounts = info?.list_acc ?? [];
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const { logout } = useAuth();

  const choose = (code: string) => {
    const s = useAccountStore.getState();
    const plan = planAccountSwitch(code, s, accounts, useWorkspaceStore.getState().activeWorkspaceId());
    if (plan) applySwitch(plan, code, (to) => void navigate(to));
  };

  return (
    <OutsideClickDetector onOutsideClick={() => setOpen(false)}>
      <div style={{ position: "relative" }}>
        <button type="button" data-testid="account-selector" onClick={() => setOpen((o) => !o)} className="kp-header-button">
          {currentUserId} <span aria-hidden>▾</span>
        </button>
        {open && (
          <div role="dialog" data-testid="account-popover" className="kp-popover" style={{ width: 600, right: 0, display: "flex" }}>
            <div style={{ width: 400 }}>
              <AllPortfolio />
            </div>
            <div style={{ width: 200 }}>
              <div style={{ fontWeight: 600, padding: "4px 8px" }}>Account Number</div>
              {listedAccounts(accounts).map((code) => (
                <button
                  key={code}
                  type="button"
                  data-testid={`account-${code}`}
                  aria-current={code === currentUserId}
                  className={code === currentUserId ? "kp-account kp-account-current" : "kp-account"}
                  onClick={() => choose(code)}
                >
                  <small>{accountKind(code)}</small>
                  <div>{code}</div>
                </button>
              ))}
              <MenuDebug accounts={accounts} />
              <button type="button" className="kp-logout" onClick={() => void logout().catch(() => undefined)}>
                Logout
              </button>
            </div>
          </div>
        )}
      </div>
    </OutsideClickDetector>
  );
}

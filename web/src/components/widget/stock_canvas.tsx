// The stock screen's canvas: it loads the active workspace (or makes the first one) when it opens
// and on "reinit_widget". The order and portfolio keys are the window's (app/hotkeys.ts): a second
// binding here would open each widget twice per press.
import { useEffect, useMemo, type ReactNode } from "react";

import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { decodeClaims } from "../../context/auth/user_info";
import { useStockInit, type StockRow } from "../../context/stores/stock_init_store";
import { sqlWidgetTable } from "../../context/workspace/widget_table";
import { getDatabase } from "../../context/database";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { useCoreEventLatest } from "./canvas_context";
import { useWorkspaceActions } from "../workspace/use_workspace_actions";
import { WidgetCanvas } from "./widget_canvas";

/** Draws the PIN form over the canvas while the PIN store asks for it. */
export function PinDialogHost({ form }: { form?: (close: () => void) => ReactNode }) {
  const open = usePinValidationStore((s) => s.openPinForm);
  if (!open || !form) return null;
  const close = () => usePinValidationStore.getState().setOpenPinForm(false);
  return (
    // Esc or a click on the backdrop closes it.
    <div
      data-testid="pin-dialog"
      role="dialog"
      aria-modal="true"
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") close();
      }}
      style={{ position: "fixed", inset: 0, background: "rgba(0, 0, 0, 0.4)", zIndex: 2_000_000, display: "grid", placeItems: "center" }}
    >
      <div style={{ width: 360 }}>{form(close)}</div>
    </div>
  );
}

export interface CanvasScreenProps {
  windowId?: string;
  /** The PIN form, given by the screen that hosts the canvas. */
  pinForm?: (close: () => void) => ReactNode;
}

async function fillStockList(): Promise<void> {
  if (useStockInit.getState().allStock.length) return;
  const db = await getDatabase();
  useStockInit.getState().setStockInit(await db.select<StockRow[]>("SELECT * from all_stock"));
}

export function StockCanvas({ windowId = currentWindowLabel(), pinForm }: CanvasScreenProps) {
  const actions = useWorkspaceActions();
  const widgetUserId = useAccountStore((s) => s.widgetUserId);
  const activeWorkspace = useWorkspaceStore((s) => s.activeWorkspaceId());

  const loadIfEmpty = useMemo(
    () => () => {
      if (useWidgetStore.getState().listWidgets(windowId, useAccountStore.getState().widgetUserId).length === 0) {
        actions.openStockScreen();
      }
    },
    [actions, windowId],
  );

  useEffect(() => {
    fillStockList().catch((e: unknown) => console.error("Failed to read the stock list", e));
  }, []);
  useEffect(() => {
    if (widgetUserId) loadIfEmpty();
  }, [widgetUserId, loadIfEmpty]);
  useCoreEventLatest("reinit_widget", () => loadIfEmpty());

  // A new active workspace draws its frames anew.
  return (
    <>
      <WidgetCanvas key={activeWorkspace} windowId={windowId} />
      <PinDialogHost form={pinForm} />
    </>
  );
}

function firstFundAccount(): string {
  const token = useAuthStore.getState().userAccessToken;
  try {
    const list = decodeClaims(token).list_acc;
    return (Array.isArray(list) ? list : []).find((c): c is string => typeof c === "string" && c.endsWith("F")) ?? "";
  } catch {
    return "";
  }
}

/** The fund screen's canvas: its widgets come from the widgets table. */
export function FundCanvas({ windowId = currentWindowLabel(), pinForm }: CanvasScreenProps) {
  useEffect(() => {
    const account = firstFundAccount();
    if (!account) return;
    sqlWidgetTable.load(account).then(
      // The list is shared by every window: only the fund widgets are replaced.
      (list) => {
        const others = useWidgetStore.getState().widgetData.filter((r) => !r.id.includes("mtl"));
        useWidgetStore.getState().setWidgetData([...others, ...list]);
      },
      (e: unknown) => console.error("Failed to load fund widgets", e),
    );
  }, []);
  return (
    <>
      <WidgetCanvas windowId={windowId} />
      <PinDialogHost form={pinForm} />
    </>
  );
}

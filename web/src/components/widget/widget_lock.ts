// The events of the global widget lock and the PIN form. A widget is named by its kind's analytics
// name (the order forms declare one).
import { WIDGET_KINDS } from "./catalogue";
import { track } from "../../libraries/analytics/analytics";

const orderKind = (widgetId: string) => {
  const id = widgetId.toLowerCase();
  return WIDGET_KINDS.find((k) => k.analytics !== undefined && id.startsWith(k.entry.id))?.analytics;
};

/** The analytics name of a widget: its order kind, or "Other". */
export const widgetKind = (widgetId: string) => orderKind(widgetId) ?? "Other";

const MANUAL_LOCK_WINDOW_MS = 2000;
let manualLockAt: number | null = null;
let unlockTarget = "Other";

/** The header's lock button was pressed. */
export function recordManualLock(now = Date.now()): void {
  manualLockAt = now;
}

/** The reason of a lock that happens now; taking it clears the manual-lock record. */
export function takeLockReason(now = Date.now()): string {
  const manual = manualLockAt !== null && now - manualLockAt <= MANUAL_LOCK_WINDOW_MS;
  manualLockAt = null;
  return manual ? "Manual_Lock" : "Auto_Lock_30min";
}

/** One widget_locked per distinct order-widget kind among the given widgets (this window, current account). */
export function trackWidgetsLocked(widgetIds: readonly string[], now = Date.now()): void {
  const reason = takeLockReason(now);
  const kinds = new Set<string>();
  for (const id of widgetIds) {
    const kind = orderKind(id);
    if (kind) kinds.add(kind);
  }
  for (const kind of kinds) track("widget_locked", { Widget: kind, "Lock Reason": reason });
}

export function trackWidgetUnlockAttempted(widgetId: string): void {
  unlockTarget = widgetKind(widgetId);
  track("widget_unlock_attempted", { Widget: unlockTarget });
}

export function trackPinInputCompleted(success: boolean): void {
  track("pin_input_completed", { Success: success, Widget: unlockTarget });
}

export function trackForgotPinClicked(): void {
  track("forgot_pin_clicked", { "Entry Point": "Widget_Unlock", Widget: unlockTarget });
}

export function trackOrderConfirmationToggled(widget: string, action: string): void {
  track("order_confirmation_toggled", { Action: action, Widget: widget });
}

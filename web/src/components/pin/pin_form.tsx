// The six-circle PIN entry that unlocks the widgets that need the PIN.
import { useLayoutEffect, useRef, useState } from "react";
import { toast } from "sonner";

import { useAppServices } from "../../context/app_services";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useAuthStore } from "../../context/auth/auth_store";
import { decodeClaims, firstTradingAccount } from "../../context/auth/user_info";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { trackForgotPinClicked, trackPinInputCompleted } from "../widget/widget_lock";
import { invoke } from "../../libraries/core";
import { rejectionText } from "../../libraries/request_error";
import { validatePin } from "../../libraries/commands.generated";

export const PIN_LENGTH = 6;

export interface PinFormProps {
  onSuccess?: () => void;
  onClose?: () => void;
  /** Leaves the PIN state and the lock timer alone (a caller that only needs the check). */
  customUse?: boolean;
}

function claims(): { preferred_username?: string; list_acc?: string[] } {
  try {
    return decodeClaims(useAuthStore.getState().userAccessToken);
  } catch {
    return {};
  }
}

export function PinForm({ onSuccess, onClose, customUse = false }: PinFormProps) {
  const [digits, setDigits] = useState("");
  const checking = useRef(false);
  const box = useRef<HTMLDivElement>(null);
  const { updateActiveWidget } = useAppServices();

  // In the commit, not after the paint: digits typed as the form shows reach it.
  useLayoutEffect(() => box.current?.focus(), []);

  const close = () => {
    if (onClose) onClose();
    else usePinValidationStore.getState().setOpenPinForm(false);
  };

  async function check(pin: string) {
    checking.current = true;
    try {
      const config = useFeatureConfig.getState();
      await config.fetchFeatureConfig();
      let answer: unknown;
      try {
        answer = await validatePin(claims().preferred_username ?? "", pin);
      } catch (e) {
        trackPinInputCompleted(false);
        toast.error(rejectionText(e));
        setTimeout(() => setDigits(""), 100);
        return;
      }
      if (!answer) return;
      trackPinInputCompleted(true);
      try {
        const lifetime = config.getPinLifetime();
        if (!customUse) {
          close();
          usePinValidationStore.getState().setPinAuthenticated(true);
          await invoke("pin_time_remaining", { value: lifetime, init: true });
          await invoke("pause_pin", { value: false });
        }
        setDigits("");
        await invoke("pause_pin", { value: false });
        onSuccess?.();
      } catch (e) {
        toast.error(rejectionText(e));
      }
    } finally {
      checking.current = false;
    }
  }

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (/^[0-9]$/.test(e.key)) {
      e.preventDefault();
      if (digits.length >= PIN_LENGTH || checking.current) return;
      const next = digits + e.key;
      setDigits(next);
      if (next.length === PIN_LENGTH) void check(next);
    } else if (e.key === "Backspace") {
      e.preventDefault();
      setDigits((d) => d.slice(0, -1));
    }
  };

  const forgot = () => {
    trackForgotPinClicked();
    close();
    const accounts = useAccountStore.getState();
    const account = firstTradingAccount(claims().list_acc);
    accounts.setPreviousUserId(accounts.currentUserId);
    accounts.setCurrentUserId(account);
    accounts.setWidgetUserId(account);
    accounts.setIsFakeUserId(false);
    updateActiveWidget({ id: "stk-setting-reset-pin", customUserId: account, replace: true, origin: "input-pin" });
  };

  return (
    <div
      ref={box}
      tabIndex={0}
      role="dialog"
      aria-label="Input PIN"
      data-testid="pin-form"
      onKeyDown={onKeyDown}
      style={{ width: 200, padding: 12, background: "#1E1E1E", outline: "none", display: "flex", flexDirection: "column", alignItems: "center", gap: 10 }}
    >
      <h2 style={{ fontSize: 14, margin: 0 }}>Input PIN</h2>
      <div style={{ display: "flex", gap: 8 }}>
        {Array.from({ length: PIN_LENGTH }, (_, i) => (
          <span
            key={i}
            data-testid="pin-circle"
            data-filled={i < digits.length ? "1" : "0"}
            onClick={() => box.current?.focus()}
            style={{
              width: 14,
              height: 14,
              borderRadius: 7,
              background: i < digits.length ? "#8C8C8C" : "transparent",
              border: i === digits.length ? "2px solid #F58220" : "1px solid #8C8C8C",
            }}
          />
        ))}
      </div>
      <button type="button" onClick={forgot} style={{ background: "none", border: 0, color: "#F58220" }}>
        Forgot PIN?
      </button>
    </div>
  );
}

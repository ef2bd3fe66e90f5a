// What every widget that shows money or sends orders needs while the session's PIN is not
// verified: the locked placeholder over its body, and amounts shown as a run of "*". Masked values
// carry "mp-mask" either way, so the session recorder never sees them.
import type { ReactNode } from "react";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { Icon } from "../common/icons";
import "../common/common.css";
import "./widget.css";

export const MONEY_MASK = "******";

/** The text to show: the value once the PIN is verified, else the mask. */
export const maskedText = (value: ReactNode, unlocked: boolean, mask = MONEY_MASK): ReactNode => (unlocked ? value : mask);

/** An amount or holding, masked while the PIN is not verified. */
export function Masked({ children, mask = MONEY_MASK }: { children: ReactNode; mask?: string }) {
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  return <span className="mp-mask">{maskedText(children, unlocked, mask)}</span>;
}

/** What a widget that needs the PIN shows while it is locked. */
export function LockedUI() {
  return (
    <div data-testid="locked-ui" className="kp-locked">
      <Icon name="lock" size={28} />
      <p>Widget Locked</p>
      <button type="button" className="kp-button-orange" onClick={() => usePinValidationStore.getState().setOpenPinForm(true)}>
        Input Pin to Unlock
      </button>
    </div>
  );
}

/** The body, with the locked placeholder in its place while the PIN is not verified. */
export function PinLocked({ children }: { children: ReactNode }) {
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  return unlocked ? <>{children}</> : <LockedUI />;
}

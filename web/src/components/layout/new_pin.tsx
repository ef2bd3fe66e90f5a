// A new account sets its first PIN before anything else: a modal over the whole window (under the
// confirmation dialogs, which tell its failures) with the OTP step and then the new-PIN step, which
// clears the flag.
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { CONFIRM_Z_INDEX } from "../common/confirm";
import { ResetPinWidget } from "../pin/pin_widgets";

const noop = () => undefined;

export function NewPinForNewAccount() {
  const must = usePinValidationStore((s) => s.mustSetNewPin);
  if (!must) return null;
  return (
    <div
      data-testid="new-pin-modal"
      style={{ position: "fixed", inset: 0, background: "rgba(0, 0, 0, 0.5)", zIndex: CONFIRM_Z_INDEX - 1, display: "grid", placeItems: "center" }}
    >
      <div role="dialog" aria-label="Set New PIN" style={{ width: 420, height: 300, background: "#1a1a1a" }}>
        <div style={{ height: 28, display: "flex", alignItems: "center", padding: "0 8px", background: "#2B2B2B" }}>Set New PIN</div>
        <ResetPinWidget onClose={noop} />
      </div>
    </div>
  );
}

// The notice that the session ended elsewhere (the server, another window) before this sign-in.
import { useState } from "react";
import { IMAGES } from "../../components/common/images";

export function ExpiredSessionDialog({ open: initiallyOpen }: { open: boolean }) {
  const [open, setOpen] = useState(initiallyOpen);
  if (!open) return null;
  return (
    <div data-testid="expired-session-layer" style={{ position: "fixed", inset: 0, background: "#000", zIndex: 1000, display: "flex", alignItems: "center", justifyContent: "center" }}>
      <div role="dialog" aria-label="Akun Kovra+ kamu dikeluarkan" style={{ textAlign: "center", color: "#fff", maxWidth: 380 }}>
        <img src={IMAGES["alert-multi-device"]} alt="" width={120} />
        <h2 style={{ fontSize: 16 }}>Akun Kovra+ kamu dikeluarkan</h2>
        <p style={{ fontSize: 12 }}>Sesi kamu di perangkat ini telah berakhir.</p>
        <button type="button" className="kp-button-orange" onClick={() => setOpen(false)}>
          Login Kovra+
        </button>
      </div>
    </div>
  );
}

import { useState } from "react";

import { LoadingSpinner } from "../components/common/loading";

export interface OfflinePageProps {
  reconnect: () => Promise<void>;
  /** Reloads the window's document; the tests give their own. */
  reload?: () => void;
}

export function OfflinePage({ reconnect, reload = () => window.location.reload() }: OfflinePageProps) {
  const [busy, setBusy] = useState(false);
  const onClick = async () => {
    setBusy(true);
    try {
      await reconnect();
      reload();
    } catch (e) {
      console.error("Reconnection failed:", e);
      setBusy(false);
    }
  };
  return (
    <div
      data-testid="offline-page"
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 99990,
        background: "rgba(0, 0, 0, 0.5)",
        backdropFilter: "blur(4px)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div role="alertdialog" aria-label="You are disconnected" style={{ width: "25vw", minWidth: 260, background: "#1f1f1f", borderRadius: 8, padding: 24, textAlign: "center", position: "relative" }}>
        <h2 style={{ marginTop: 0, fontSize: 18 }}>You are disconnected</h2>
        <p style={{ fontSize: 13 }}>Terjadi kesalahan dalam memuat data. Silahkan muat ulang halaman.</p>
        <button type="button" className="kp-icon-button" disabled={busy} onClick={onClick}>
          {busy ? "RECONNECTING..." : "RECONNECT"}
        </button>
        {busy && (
          <div style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", background: "rgba(0,0,0,0.4)", borderRadius: 8 }}>
            <LoadingSpinner />
          </div>
        )}
      </div>
    </div>
  );
}

// The first screen of "main": prepares the window (database, updates, size) and then moves on to
// the sign-in. The sequence starts 3 s after mount so the sign-in never shows sooner.
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { startWindowDrag } from "../../components/common/title_bar";
import { useAccountStore, useLoginStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { invoke } from "../../libraries/core";
import { getDatabase } from "../../context/database";
import { platform } from "../../libraries/plugins/os";
import { getCurrentWindow, LogicalSize, PhysicalSize } from "../../libraries/plugins/window";
import { checkForUpdates } from "./update_check";
import { IMAGES } from "../../components/common/images";

export const SPLASH_DELAY_MS = 3000;

/** Drops the stored index widget of an older version for the current widget account. */
async function removeOldIndexWidget(): Promise<void> {
  const account = useAccountStore.getState().widgetUserId;
  const db = await getDatabase();
  await db.execute("DELETE FROM widgets WHERE id = $1 AND window_id = $2", [`stk-ihsg|${account}`, "main"]);
}

export async function runStartupSequence(setStatus: (s: string) => void, goOn: () => void): Promise<void> {
  const setPin = usePinValidationStore.getState().setPinAuthenticated;
  try {
    await removeOldIndexWidget();
  } catch (e) {
    console.error("[initialize] ", e);
  }
  try {
    setPin(false);
    await getDatabase();
  } catch (e) {
    console.error("[initialize] ", e);
  }
  await checkForUpdates(setStatus);
  try {
    const win = getCurrentWindow();
    await win.setMinSize(new LogicalSize(900, 720));
    await win.setSize(new PhysicalSize(1366, 768));
    if (platform() === "macos") {
      await win.setDecorations(true);
      await win.setTitleBarStyle("overlay");
    }
  } catch (e) {
    console.error("[initialize] ", e);
  }
  try {
    await invoke<void>("maximize_window");
  } catch (e) {
    console.error("[initialize] ", e);
  }
  goOn();
}

export function SplashScreen() {
  const navigate = useNavigate();
  const [status, setStatus] = useState("Initializing...");
  const authenticated = useLoginStore((s) => s.authenticated);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    usePinValidationStore.getState().setPinAuthenticated(false);
    return () => {
      mounted.current = false;
    };
  }, []);

  // Scheduled again when the sign-in flag changes; a scheduled run is not cancelled.
  useEffect(() => {
    setTimeout(() => {
      void runStartupSequence(
        (s) => mounted.current && setStatus(s),
        () => navigate("/login?nowarn=true", { replace: true }),
      );
    }, SPLASH_DELAY_MS);
  }, [authenticated, navigate]);

  return (
    <section
      data-screen="SplashScreen"
      onMouseDown={startWindowDrag}
      style={{ minHeight: "100vh", display: "flex", background: "#121212", color: "#fff", position: "relative" }}
    >
      <div style={{ flex: 3, display: "flex", flexDirection: "column", justifyContent: "center", alignItems: "center", gap: 16, padding: 32 }}>
        <img src={IMAGES["kovra-brand-logo"]} alt="Quendral" width={325} height={117} />
        <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13 }}>
          <span>Berizin &amp; Diawasi:</span>
          <span style={{ width: 1, height: 16, background: "#fff" }} />
          <span>Otoritas Jasa Keuangan</span>
        </div>
        <p className="splash-licence" style={{ fontSize: 13, maxWidth: 520, textAlign: "center" }}>
          PT Quendral Sekuritas Indonesia Tbk adalah Perusahaan Efek Anggota Bursa Efek Indonesia, telah memiliki izin
          usaha, terdaftar dan diawasi oleh Otoritas Jasa Keuangan.
        </p>
      </div>
      <div style={{ flex: 2 }}>
        <img src={IMAGES["kovra-icon-auth-screen"]} alt="Kovra Icon" style={{ height: "100%", width: "100%", objectFit: "cover" }} />
      </div>
      <p role="status" style={{ position: "absolute", left: 16, bottom: 8, color: "#fff", margin: 0, fontSize: 12 }}>
        {status}
      </p>
    </section>
  );
}

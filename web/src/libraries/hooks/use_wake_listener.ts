import { useEffect, useRef } from "react";

import { isSessionExpired } from "./session_expiry";

/**
 * Calls `onWake` when the window becomes visible again (after the computer slept or the window
 * was hidden), unless the session has expired: an expired session is about to sign out, and a
 * refetch would only fail. `sessionExpired` overrides the shared reader.
 */
export function useWakeListener(enabled: boolean, onWake: () => void, sessionExpired: () => boolean = isSessionExpired): void {
  const latest = useRef({ onWake, sessionExpired });
  latest.current = { onWake, sessionExpired };
  useEffect(() => {
    if (!enabled) return;
    let hidden = document.visibilityState === "hidden";
    const onChange = () => {
      if (document.visibilityState === "hidden") {
        hidden = true;
        return;
      }
      if (!hidden) return;
      hidden = false;
      if (latest.current.sessionExpired()) return;
      latest.current.onWake();
    };
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, [enabled]);
}

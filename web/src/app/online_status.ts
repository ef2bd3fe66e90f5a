// Whether the market-data server can be reached: checked at mount and every second until it can,
// or until the native monitor says so ("online-status"). Once connected, the page stays connected
// for the life of the document. Until the first check answers the state is unknown, so a start
// that is online never flashes the offline page.
import { useCallback, useEffect, useRef, useState } from "react";

import { invoke, listen } from "../libraries/core";

export const ONLINE_CHECK_INTERVAL_MS = 1000;

export type OnlineStatus = "unknown" | "online" | "offline";

export function useOnlineStatus(): { status: OnlineStatus; reconnect: () => Promise<void> } {
  const [status, setStatus] = useState<OnlineStatus>("unknown");
  const connected = useRef(false);
  const mounted = useRef(true);
  const checking = useRef(false);

  const markConnected = useCallback(() => {
    connected.current = true;
    if (mounted.current) setStatus("online");
  }, []);

  const markFailed = useCallback(() => {
    if (!connected.current && mounted.current) setStatus("offline");
  }, []);

  const check = useCallback(async () => {
    // A probe slower than the interval is not joined by more of the same.
    if (connected.current || checking.current) return;
    checking.current = true;
    try {
      const reachable = await invoke<boolean>("check_server_connection");
      if (reachable === true) markConnected();
      else markFailed();
    } catch (e) {
      console.error("Failed invoke check server connection", e);
      markFailed();
    } finally {
      checking.current = false;
    }
  }, [markConnected, markFailed]);

  useEffect(() => {
    mounted.current = true;
    let stop: (() => void) | null = null;
    let gone = false;
    listen("online-status", markConnected).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      () => undefined,
    );
    void check();
    const timer = setInterval(() => {
      if (connected.current) clearInterval(timer);
      else void check();
    }, ONLINE_CHECK_INTERVAL_MS);
    return () => {
      gone = true;
      mounted.current = false;
      clearInterval(timer);
      stop?.();
    };
  }, [check, markConnected]);

  return { status, reconnect: check };
}

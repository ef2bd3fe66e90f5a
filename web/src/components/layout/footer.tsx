// The 24 px footer of the signed-in frame: the stream connection, the machine's load and, at its
// right end, the parts the features declare (the market session).
import { useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";

import { useCoreEvent } from "../../context/auth/auth_provider";
import { useIhsgStore, type IndexMessage } from "../../context/stores/ihsg_store";
import { useMarqueeStore, type LastPriceMessage } from "../../context/stores/marquee_store";
import { useSystemHealthStore, type SystemHealth } from "../../context/stores/system_health_store";
import { useStream, useStreams } from "../../context/stores/use_stream";
import { invoke } from "../../libraries/core";
import { numberWithPlusOrMinus, numbeWithPercentage, toThousandFormat } from "../../libraries/format";
import { useReducedMotion } from "../../libraries/hooks/use_reduced_motion";
import { Slot } from "../widget/slot";
import { GREEN, RED, YELLOW } from "./footer_colours";

// ---------------------------------------------------------------- connection

type Phase = "idle" | "retrying" | "failed";

const RETRY_TOAST = "network-retry";
const FAILED_TOAST = "network-failed";
const RECONNECT_TOAST = "network-reconnect";

interface NatsState {
  is_connected?: boolean;
  label?: string;
}

const readConnected = (answer: unknown) => (answer as NatsState | null)?.is_connected === true;

export function ConnectedStatus() {
  const [connected, setConnected] = useState(false);
  const phase = useRef<Phase>("idle");
  const debounce = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const reconnected = () => {
    toast.dismiss(RETRY_TOAST);
    toast.dismiss(FAILED_TOAST);
    toast.success("Network Reconnected!", { id: RECONNECT_TOAST });
    phase.current = "idle";
    setConnected(true);
  };

  useEffect(() => {
    let gone = false;
    let failTimer: ReturnType<typeof setTimeout> | undefined;
    invoke<unknown>("check_nats_state").then(
      (answer) => {
        if (gone || phase.current !== "idle") return;
        if (readConnected(answer)) setConnected(true);
        else if ((answer as NatsState | null)?.label === "Disconnected") failTimer = setTimeout(() => (phase.current = "failed"), 1000);
      },
      (e: unknown) => console.error("Failed to check NATS state", e),
    );
    return () => {
      gone = true;
      clearTimeout(failTimer);
      clearTimeout(debounce.current);
      toast.dismiss(RETRY_TOAST);
      toast.dismiss(FAILED_TOAST);
    };
  }, []);

  useCoreEvent<unknown>("connection_status", (up) => {
    if (up === true) {
      if (phase.current !== "idle") reconnected();
      else setConnected(true);
    } else {
      setConnected(false);
    }
  });

  useCoreEvent<unknown>("reconnect_nats_callback", (payload) => {
    const attempt = Number((payload as { attempt?: unknown } | null)?.attempt ?? payload);
    clearTimeout(debounce.current);
    debounce.current = setTimeout(() => {
      if (attempt === 1) phase.current = "retrying";
      const retry = () => toast.loading(`Not Connected, Connecting attempt (${attempt} / 5)`, { id: RETRY_TOAST, position: "top-center" });
      invoke<unknown>("check_nats_state").then(
        (answer) => (readConnected(answer) ? reconnected() : retry()),
        (e: unknown) => {
          console.error("Failed to check NATS state", e);
          retry();
        },
      );
    }, 1000);
  });

  useCoreEvent<unknown>("max_reconnects_reached", () => {
    phase.current = "failed";
    toast.dismiss(RETRY_TOAST);
    const refresh = () => {
      toast.dismiss(FAILED_TOAST);
      invoke("nats_connect").catch((e: unknown) => console.error("nats_connect", e));
    };
    toast.error(
      <span>
        <b>Not Connected.</b> Please{" "}
        <button type="button" onClick={refresh}>
          Refresh
        </button>
      </span>,
      { id: FAILED_TOAST, duration: Number.POSITIVE_INFINITY },
    );
  });

  return (
    <span data-testid="connected-status" className="kp-footer-item">
      <span style={{ color: connected ? GREEN : RED }}>●</span> {connected ? "Connected" : "Disconnected"}
    </span>
  );
}

// ---------------------------------------------------------------- system health

const UNITS = ["Bytes", "KB", "MB", "GB", "TB"];

/** Bytes in steps of 1,024, at most two decimals, no trailing zeros. */
export function formatBytes(bytes: number): string {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return "0 Bytes";
  const i = Math.min(UNITS.length - 1, Math.floor(Math.log(n) / Math.log(1024)));
  return `${Number((n / 1024 ** i).toFixed(2))} ${UNITS[i]}`;
}

export const healthColour = (percent: number) => (percent < 80 ? GREEN : percent < 90 ? YELLOW : RED);

export const healthUsage = (h: SystemHealth) => Math.max(h.memory_percentage * 100, h.cpu_usage);

export function SystemHealthIndicator() {
  const health = useSystemHealthStore((s) => s.systemHealth);
  const [card, setCard] = useState(false);
  useCoreEvent<SystemHealth>("SystemHealth", (payload) => useSystemHealthStore.getState().setSystemHealth(payload));
  const memory = health.memory_percentage * 100;
  return (
    <span data-testid="system-health" className="kp-footer-item" style={{ position: "relative" }} onMouseEnter={() => setCard(true)} onMouseLeave={() => setCard(false)}>
      <span data-testid="system-health-dot" style={{ color: healthColour(healthUsage(health)) }}>
        ●
      </span>{" "}
      Sys. Health
      {card && (
        <span className="kp-popover" style={{ width: 250, height: 100, bottom: 24, right: 0, display: "block" }}>
          <b>System Health</b>
          <span style={{ display: "block" }}>
            CPU Usage <span style={{ color: healthColour(health.cpu_usage) }}>{health.cpu_usage.toFixed(2)}%</span>
          </span>
          <span style={{ display: "block" }}>
            Memory Usage (Used/Total){" "}
            <span style={{ color: healthColour(memory) }}>
              {formatBytes(health.used_memory)}/{formatBytes(health.total_memory)} ({memory.toFixed(2)}%)
            </span>
          </span>
        </span>
      )}
    </span>
  );
}

// ---------------------------------------------------------------- composite index and trending

const COMPOSITE = { indexName: "composite" };

// The footer's figures are a summary: drawn at most once a second, however fast the market
// ticks, since each drawing repaints the strip (the widgets follow every frame).
export const FOOTER_TICK_MS = 1000;

const signColour = (n: number) => (n > 0 ? GREEN : n < 0 ? RED : undefined);
const price = (n: number) => toThousandFormat(n, undefined, true, 2);
const signedPercent = (n: number) => `(${numbeWithPercentage(n, true, true, true)})`;

export function IHSGFooter() {
  const data = useIhsgStore((s) => s.data);
  const [card, setCard] = useState(false);
  useEffect(() => {
    const store = useIhsgStore.getState();
    void store.fetchIhsgBoard();
    void store.fetchInitialData();
  }, []);
  useStream<IndexMessage>("subscribe_indices", COMPOSITE, (batch) => useIhsgStore.getState().applyIndexMessages(batch), FOOTER_TICK_MS);
  const colour = signColour(data.change);
  const against = (n: number) => signColour(n - data.prev);
  return (
    <div data-testid="ihsg-footer" style={{ width: 210, position: "relative", cursor: "pointer", fontVariantNumeric: "tabular-nums" }} onClick={() => setCard((c) => !c)}>
      <span>IHSG </span>
      <span style={{ color: colour }}>
        {price(data.current)} {numberWithPlusOrMinus(data.change, 2)} {signedPercent(data.changePercent)}
      </span>
      {card && (
        <div className="kp-popover" style={{ width: 360, bottom: 24, top: "auto", left: 0, padding: 8 }}>
          <b>IHSG</b>
          <div style={{ color: colour }}>
            {price(data.current)} {numberWithPlusOrMinus(data.change, 2)} {signedPercent(data.changePercent)}
          </div>
          <div style={{ display: "grid", gridTemplateColumns: "repeat(4, 1fr)", gap: 4 }}>
            <span>PREV {price(data.prev)}</span>
            <span style={{ color: against(data.open) }}>OPEN {price(data.open)}</span>
            <span style={{ color: against(data.high) }}>HIGH {price(data.high)}</span>
            <span style={{ color: against(data.low) }}>LOW {price(data.low)}</span>
            {(
              [
                ["Up", data.inc],
                ["Down", data.dec],
                ["Flat", data.unch],
                ["No Trade", data.untd],
              ] as const
            ).map(([label, n]) => (
              <span key={label} style={{ fontSize: String(n).length > 5 ? 11 : undefined }}>
                {label} {n}
              </span>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

const TRENDING_REFRESH_MS = 600_000;

export function TrendingMarquee() {
  const data = useMarqueeStore((s) => s.marqueeData);
  const entries = useMemo(() => Object.values(data), [data]);
  const codes = useMemo(() => entries.map((e) => e.stockCode).sort().join(","), [entries]);
  useEffect(() => {
    void useMarqueeStore.getState().fetchData();
    const timer = setInterval(() => void useMarqueeStore.getState().fetchData(), TRENDING_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  const streams = useMemo(() => (codes ? codes.split(",").map((stockCode) => ({ stockCode })) : []), [codes]);
  useStreams<LastPriceMessage>("subscribe_lastprice", streams, (batch) => useMarqueeStore.getState().applyLastPrices(batch), FOOTER_TICK_MS);
  const item = (e: (typeof entries)[number], copy: number) => (
    <span key={`${copy}-${e.stockCode}`} style={{ marginRight: 16, color: signColour(e.change) }}>
      {e.stockCode} {toThousandFormat(e.current)} {numberWithPlusOrMinus(e.change, 0)} {signedPercent(e.changePercent)}
    </span>
  );
  // The strip moves only while it has something to show and the user has not asked for less
  // motion, and then in steps a few times a second (layout.css): each step is drawn anew.
  const still = useReducedMotion();
  return (
    <div data-testid="trending" style={{ flex: 1, minWidth: 0, display: "flex", overflow: "hidden" }}>
      <span style={{ marginRight: 8 }}>Trending</span>
      <div style={{ overflow: "hidden", flex: 1 }}>
        {/* A new set of codes restarts the run from the start. */}
        {entries.length > 0 && (
          <div key={codes} data-testid="trending-strip" className={still ? "kp-marquee" : "kp-marquee kp-marquee-running"}>
            {entries.map((e) => item(e, 0))}
            {!still && entries.map((e) => item(e, 1))}
          </div>
        )}
      </div>
    </div>
  );
}

export function LayoutFooter() {
  return (
    <footer data-testid="layout-footer" className="kp-layout-footer">
      <IHSGFooter />
      <TrendingMarquee />
      <ConnectedStatus />
      <SystemHealthIndicator />
      <Slot name="footer" />
    </footer>
  );
}

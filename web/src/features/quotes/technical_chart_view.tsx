// The technical chart of a stock, drawn by the chart site in a frame of the "tradingview" scheme. The
// frame is shown once the user's token is known and is rebuilt when the token is renewed; the token
// itself reaches the site only through the core's proxy. The frame is of another origin than the
// page and the core's bridge stands in the top frame only, so the chart cannot call the core.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useUiStore } from "../../context/workspace/ui_store";
import { emit, listen } from "../../libraries/core";
import { getIsUat, getUserAccessToken } from "../../libraries/commands.generated";
import { useDebounce } from "../../libraries/hooks/use_debounce";
import { chartAddress, chartBase, chartMessage } from "./technical_chart_rules";
import { servesSchemes } from "../../libraries/schemes";

export interface TechnicalChartViewProps {
  /** The frame's stock: a symbol "IDX:BBCA" or a bare code. */
  stockCode: string;
  interval?: string;
  /** The stock detail's tab: no symbol search of its own, and a new symbol is not followed. */
  embedded?: boolean;
  onSymbolChange?(symbol: string, interval: string): void;
  /** Whether this page's web view serves the custom schemes: the program's own windows do, a page
   * in an ordinary browser on the core's loopback address does not. */
  schemes?: boolean;
}

export function TechnicalChartView({ stockCode, interval = "D", embedded = false, onSymbolChange, schemes = servesSchemes() }: TechnicalChartViewProps) {
  const [token, setToken] = useState("");
  // Counts the tokens seen, so a renewed one rebuilds the frame without the token naming it.
  const [generation, setGeneration] = useState(0);
  useEffect(() => setGeneration((g) => g + 1), [token]);
  const [isUat, setIsUat] = useState(false);
  const userId = useAccountStore((s) => s.currentUserId);
  const dragging = useUiStore((s) => s.isWidgetDragging);
  const stock = useDebounce(stockCode, 500);
  const shownInterval = useDebounce(interval, 500);
  const base = chartBase();

  useEffect(() => {
    let live = true;
    getUserAccessToken<string>().then((t) => live && setToken(typeof t === "string" ? t : ""), (e: unknown) => console.error("[technical chart] token", e));
    getIsUat<boolean>().then((u) => live && setIsUat(!!u), (e: unknown) => console.error("[technical chart] environment", e));
    let unlisten: (() => void) | undefined;
    listen<string>("update_user_tokens_in_db", (e) => setToken(typeof e.payload === "string" ? e.payload : "")).then(
      (u) => (live ? (unlisten = u) : u()),
      (e: unknown) => console.error("[technical chart] listen", e),
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  // The stock it opens on; later ones come from the chart's own messages.
  const opening = useRef(stockCode);
  useEffect(() => {
    if (opening.current) void emit("chart_stock_changed", opening.current);
  }, []);

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      const m = chartMessage(e.origin, base, e.data);
      if (!m) return;
      if (m.kind === "download") toast.success("Success capturing snapshot");
      else if (m.kind === "date_range") void emit("tv_date_range", m.data);
      else if (!embedded) {
        onSymbolChange?.(m.symbol, m.interval);
        void emit("chart_stock_changed", m.symbol);
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [base, embedded, onSymbolChange]);

  if (!schemes) return <div className="kp-sd-note" data-testid="technical-chart-elsewhere">The technical chart is shown in the program&apos;s own window</div>;
  if (!token || !stock) return null;
  const src = chartAddress(base, { stockCode: stock, interval: shownInterval, userId, isUat, disabledHeaderSymbolSearch: embedded });
  return (
    <div className="kp-chart-frame" data-testid="technical-chart">
      {/* A new token rebuilds the frame, so the chart site reads its session again through the proxy. */}
      <iframe key={generation} title="Technical Chart" src={src} sandbox="allow-scripts allow-same-origin allow-downloads allow-popups" />
      {dragging && <div className="kp-chart-grab" />}
    </div>
  );
}

export function TechnicalChartTab({ stockCode }: { stockCode: string }) {
  return <TechnicalChartView stockCode={stockCode} embedded />;
}

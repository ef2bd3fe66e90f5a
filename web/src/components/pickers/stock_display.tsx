// A stock's logo, its price text that flashes when it moves, and a number box that keeps its width.
import { useEffect, useRef, useState, type ReactNode } from "react";

import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { useStockIconStore } from "../../context/stores/stock_icon_store";
import { toThousandFormat } from "../../libraries/format";
import "./pickers.css";

/** The logo of a stock; after one failed load its letter disc is shown for that code everywhere. */
export function StockIcon({ stockCode, className }: { stockCode: string; className?: string }) {
  const failed = useStockIconStore((s) => s.icons.some((i) => i.stockCode === stockCode && i.isError));
  const url = useFeatureConfig((s) => s.getStockLogoUrl(stockCode));
  if (failed || !stockCode) {
    return (
      <span
        className={["kp-stock-disc", className].filter(Boolean).join(" ")}
        data-testid="stock-disc"
        style={{ display: "inline-flex", alignItems: "center", justifyContent: "center", width: 16, height: 16, borderRadius: "50%", background: "#F47D20", color: "#fff", fontSize: 10 }}
      >
        {stockCode.charAt(0)}
      </span>
    );
  }
  return (
    <img
      className={className}
      src={url}
      alt={stockCode}
      width={16}
      height={16}
      style={{ borderRadius: "50%" }}
      onError={() => useStockIconStore.getState().setError(stockCode, true)}
    />
  );
}

export const PRICE_GREEN = "#16a34a";
export const PRICE_RED = "#dc2626";
export const PRICE_YELLOW = "#eab308";

export const priceColor = (last: number, prv: number) => (last > prv ? PRICE_GREEN : last < prv ? PRICE_RED : PRICE_YELLOW);

/** The last price coloured against the previous close; a rise flashes green, a fall red. */
export function StockPrice({ last, prv, className, children }: { last: number; prv: number; className?: string; children?: ReactNode }) {
  const before = useRef(last);
  const [flash, setFlash] = useState<{ dir: "up" | "down"; n: number } | null>(null);
  useEffect(() => {
    if (last === before.current) return;
    const dir = last > before.current ? "up" : "down";
    before.current = last;
    setFlash((f) => ({ dir, n: (f?.n ?? 0) + 1 }));
    const t = setTimeout(() => setFlash(null), 400);
    return () => clearTimeout(t);
  }, [last]);
  return (
    <span
      key={flash?.n}
      className={["kp-price", flash ? `kp-price-${flash.dir}` : "", className].filter(Boolean).join(" ")}
      data-flash={flash?.dir}
      style={{ color: flash ? "#ffffff" : priceColor(last, prv), transition: "color 0.3s" }}
    >
      {children ?? toThousandFormat(last)}
    </span>
  );
}

/** A number in a box as wide as the wider of `min` and `max`, so its neighbours stay put. */
export function NumberDisplay({ value, min, max, className, maxDecimal = 2 }: { value: number; min: number; max: number; className?: string; maxDecimal?: number }) {
  const text = (n: number) => toThousandFormat(n, undefined, !Number.isInteger(n), maxDecimal);
  return (
    <span className={["kp-number-box", className].filter(Boolean).join(" ")} style={{ display: "inline-grid", overflow: "hidden" }}>
      {[text(min), text(max)].map((t, i) => (
        <span key={i} aria-hidden style={{ gridArea: "1 / 1", visibility: "hidden", height: 0 }}>
          {t}
        </span>
      ))}
      <span style={{ gridArea: "1 / 1", whiteSpace: "nowrap", overflow: "hidden" }}>{text(value)}</span>
    </span>
  );
}

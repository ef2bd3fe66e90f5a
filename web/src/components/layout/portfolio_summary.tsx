// The left half of the account popover: what the user holds, by asset class, fetched each time the
// popover opens.
import { useEffect, useState } from "react";

import { formatAsThousand } from "../../libraries/format";
import { getAccountAssetPosition } from "../../libraries/commands.generated";

export interface AssetPosition {
  regularStock: number;
  marginStock: number;
  mfStock: number;
  bondStock: number;
  cashAvailableBuyOpen: number;
  regularReturn: number;
  marginReturn: number;
  mfReturn: number;
  bondReturn: number;
}

const EMPTY: AssetPosition = {
  regularStock: 0,
  marginStock: 0,
  mfStock: 0,
  bondStock: 0,
  cashAvailableBuyOpen: 0,
  regularReturn: 0,
  marginReturn: 0,
  mfReturn: 0,
  bondReturn: 0,
};

/** "Rp " and the whole rupiah with "." between thousands. */
export const rupiah = (n: number) => `Rp ${n < 0 ? "-" : ""}${formatAsThousand(Math.abs(Number(n) || 0))}`;

/** Two decimals with "," as the decimal mark, and a "+" when positive if asked. */
export function percentText(n: number, signed = false): string {
  const text = n.toFixed(2).replace(".", ",");
  return signed && n > 0 ? `+${text}%` : `${text}%`;
}

/** Return over what was put in; 0 where nothing was put in. */
export function classReturn(portfolio: number, ret: number, zeroWhenEmpty: boolean): number {
  if (zeroWhenEmpty && portfolio === 0) return 0;
  const base = portfolio - ret;
  return base === 0 ? 0 : ret / base;
}

export function portfolioSummary(p: AssetPosition) {
  const stock = p.marginStock + p.regularStock;
  const totalPortfolio = stock + p.mfStock + p.bondStock;
  const totalEquity = totalPortfolio + p.cashAvailableBuyOpen;
  const share = (part: number) => (totalEquity === 0 ? 0 : (part / totalEquity) * 100);
  return {
    totalEquity,
    totalPortfolio,
    cashAvailable: p.cashAvailableBuyOpen,
    shares: [
      { label: "Stock", color: "#F47D20", value: share(stock) },
      { label: "Mutual Fund", color: "#FFE300", value: share(p.mfStock) },
      { label: "Bond", color: "#02B16D", value: share(p.bondStock) },
      { label: "Cash", color: "#ED1C24", value: share(p.cashAvailableBuyOpen) },
    ],
    classes: [
      { label: "Stock Regular", portfolio: p.regularStock, ret: classReturn(p.regularStock, p.regularReturn, false) },
      { label: "Mutual Fund", portfolio: p.mfStock, ret: classReturn(p.mfStock, p.mfReturn, true) },
      { label: "Stock Margin", portfolio: p.marginStock, ret: classReturn(p.marginStock, p.marginReturn, true) },
      { label: "Bond", portfolio: p.bondStock, ret: classReturn(p.bondStock, p.bondReturn, true) },
    ],
  };
}

const returnColour = (n: number) => (n > 0 ? "var(--kp-green, #02B16D)" : n < 0 ? "var(--kp-red, #ED1C24)" : undefined);

function readPosition(answer: unknown): AssetPosition {
  const raw = ((answer as { AssetPosition?: unknown } | null)?.AssetPosition ?? answer ?? {}) as Record<string, unknown>;
  const out = { ...EMPTY };
  for (const key of Object.keys(EMPTY) as Array<keyof AssetPosition>) {
    const n = Number(raw[key]);
    out[key] = Number.isFinite(n) ? n : 0;
  }
  return out;
}

export function AllPortfolio() {
  const [position, setPosition] = useState<AssetPosition>(EMPTY);
  useEffect(() => {
    getAccountAssetPosition<unknown>().then(
      (answer) => setPosition(readPosition(answer)),
      (e: unknown) => console.error("Failed invoke get account asset position", e),
    );
  }, []);
  const s = portfolioSummary(position);
  return (
    <div data-testid="portfolio-summary" style={{ padding: 8, fontSize: 12 }}>
      <div>
        Total Equity <b className="mp-mask">{rupiah(s.totalEquity)}</b>
      </div>
      <div style={{ display: "flex", gap: 8 }}>
        {s.shares.map((x) => (
          <span key={x.label} data-testid={`share-${x.label}`}>
            <span style={{ color: x.color }}>●</span> {x.label} {percentText(x.value)}
          </span>
        ))}
      </div>
      <div>
        Total Portfolio <span className="mp-mask">{rupiah(s.totalPortfolio)}</span>
      </div>
      <div>
        Cash Available <span className="mp-mask">{rupiah(s.cashAvailable)}</span>
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 4 }}>
        {s.classes.map((c) => (
          <div key={c.label}>
            <div>{c.label}</div>
            <div>
              Portfolio <span className="mp-mask">{rupiah(c.portfolio)}</span>
            </div>
            <div>
              Return <span style={{ color: returnColour(c.ret) }}>{percentText(c.ret * 100, true)}</span>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

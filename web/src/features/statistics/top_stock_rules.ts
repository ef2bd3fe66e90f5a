// The top stock table: the numbered fields of the bought and sold lists side by side.

export type NumberedRow = Record<string, string | number | undefined>;

export interface TopStockSide {
  code: string;
  value: number;
  lot: number;
  freq: number;
  avg: number;
}

export interface TopStockRow {
  no: number;
  buy: TopStockSide;
  sell: TopStockSide;
}

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

function side(r: NumberedRow | undefined, net: boolean, buying: boolean): TopStockSide {
  if (!r) return { code: "-", value: 0, lot: 0, freq: 0, avg: 0 };
  // Net: bought less sold trades on both sides; gross: the side's own trades.
  const freq = net ? num(r["5"]) - num(r["6"]) : buying ? num(r["5"]) : num(r["6"]);
  return { code: String(r["1"] ?? "-") || "-", value: num(r["2"]), lot: num(r["3"]), freq, avg: num(r["4"]) };
}

/** Row i holds bought entry i and sold entry i; a missing entry shows "-" and zeros. */
export function topStockRows(buy: readonly NumberedRow[], sell: readonly NumberedRow[], net: boolean): TopStockRow[] {
  const n = Math.max(buy.length, sell.length);
  return Array.from({ length: n }, (_, i) => ({ no: i + 1, buy: side(buy[i], net, true), sell: side(sell[i], net, false) }));
}

export const TOP_INVESTORS = [
  { value: "ALL", label: "All" },
  { value: "A", label: "Foreign" },
  { value: "I", label: "Domestik" },
];

export const TOP_TRADES = [
  { value: "ALL", label: "All" },
  { value: "RG", label: "Regular" },
  { value: "TN", label: "Tunai" },
  { value: "NG", label: "Nego" },
];

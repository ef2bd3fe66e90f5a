// The technical chart's frame: its address on the "tradingview" scheme (the chart site behind the
// core's proxy, which adds the user's token to every request, so the address never carries it) and
// the messages the frame may send back.

/** The scheme's base; where the web view exposes custom schemes as plain web addresses, the scheme
 * name is the first label of the host. */
export function chartBase(exposedAsHttp = false): string {
  return exposedAsHttp ? "http://tradingview.proxy" : "tradingview://proxy";
}

export interface ChartQuery {
  stockCode: string;
  interval: string;
  userId: string;
  isUat: boolean;
  disabledHeaderSymbolSearch: boolean;
}

export function chartAddress(base: string, q: ChartQuery): string {
  const query = new URLSearchParams({
    stockCode: q.stockCode,
    interval: q.interval,
    userId: q.userId,
    is_uat: String(q.isUat),
    disabledHeaderSymbolSearch: String(q.disabledHeaderSymbolSearch),
  });
  return `${base}/?${query.toString()}`;
}

export type ChartMessage =
  | { kind: "download" }
  | { kind: "date_range"; data: Record<string, unknown> }
  | { kind: "symbol_interval_change"; symbol: string; interval: string };

/** A message of the frame, or null for one from another origin or of no known kind. */
export function chartMessage(origin: string, base: string, data: unknown): ChartMessage | null {
  if (origin !== base || !data || typeof data !== "object") return null;
  const { instruksi, ...rest } = data as Record<string, unknown>;
  if (instruksi === "download") return { kind: "download" };
  if (instruksi === "date_range") return { kind: "date_range", data: rest };
  if (instruksi === "symbol_interval_change" && typeof rest.symbol === "string") {
    return { kind: "symbol_interval_change", symbol: rest.symbol, interval: typeof rest.interval === "string" ? rest.interval : "D" };
  }
  return null;
}

/** The bare code of a chart symbol "IDX:BBCA". */
export const symbolCode = (symbol: string) => (symbol.includes(":") ? symbol.slice(symbol.indexOf(":") + 1) : symbol);

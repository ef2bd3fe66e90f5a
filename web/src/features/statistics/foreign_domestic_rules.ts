// The figures of the foreign and domestic activity: the net lines and each block's shares.

export interface BuySell {
  buy: number;
  sell: number;
}

export interface Sides {
  foreign: BuySell;
  domestic: BuySell;
}

export interface ActivityData {
  value: Sides;
  volume: Sides;
  frequency: Sides;
  nettForeign: Array<{ trxType: string; val: number }>;
}

const ZERO: Sides = { foreign: { buy: 0, sell: 0 }, domestic: { buy: 0, sell: 0 } };
export const EMPTY_ACTIVITY: ActivityData = { value: ZERO, volume: ZERO, frequency: ZERO, nettForeign: [] };

const n = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

function sides(v: unknown): Sides {
  const s = (v ?? {}) as Partial<Record<"foreign" | "domestic", Partial<BuySell>>>;
  return {
    foreign: { buy: n(s.foreign?.buy), sell: n(s.foreign?.sell) },
    domestic: { buy: n(s.domestic?.buy), sell: n(s.domestic?.sell) },
  };
}

/** The answer's data with every figure a number (0 where it is missing). */
export function activityData(data: unknown): ActivityData {
  const d = (data ?? {}) as Record<string, unknown>;
  const nett = Array.isArray(d.nettForeign) ? (d.nettForeign as Array<{ trxType?: unknown; val?: unknown }>) : [];
  return {
    value: sides(d.value),
    volume: sides(d.volume),
    frequency: sides(d.frequency),
    nettForeign: nett.map((x) => ({ trxType: String(x.trxType ?? ""), val: n(x.val) })),
  };
}

export interface NetLine {
  label: string;
  value: number;
  buy: boolean;
}

/** The three net foreign lines: all market, regular, and cash with negotiated added. A net of 0 counts as buying. */
export function netLines(nett: ActivityData["nettForeign"]): NetLine[] {
  const of = (t: string) => nett.filter((x) => x.trxType === t).reduce((a, x) => a + x.val, 0);
  const line = (suffix: string, value: number): NetLine => ({ label: `Net Foreign ${value >= 0 ? "Buy" : "Sell"} (${suffix})`, value: Math.abs(value), buy: value >= 0 });
  return [line("All Market", of("A")), line("Regular", of("R")), line("Tunai & Nego", of("N") + of("T"))];
}

/** "12,34%": the part of a block's total one side holds, 0 when the block is empty. */
export function shareText(s: Sides, side: "foreign" | "domestic"): string {
  const total = s.foreign.buy + s.foreign.sell + s.domestic.buy + s.domestic.sell;
  const part = s[side].buy + s[side].sell;
  const pct = total === 0 ? 0 : (part / total) * 100;
  return `${pct.toFixed(2).replace(".", ",")}%`;
}

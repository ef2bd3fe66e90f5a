// What a submitted form sends: the basic, advanced and market requests, and the rows the
// confirmation shows of it. Quantities travel in shares (lots × the stock's lot size).
import { formatDate } from "../../components/pickers/date_rules";
import { toThousandFormat } from "../../libraries/format";
import { generateClOrderRef } from "../../libraries/helpers";
import type { MarketOrderArgs } from "./api/post_order_market";
import { SPLIT_MODES, isTrailingStop, readSplit, type OrderFormValues, type Side, type Validity } from "./order_rules";

export const sideCode = (side: Side): "B" | "S" => (side === "buy" ? "B" : "S");

/** Epoch milliseconds of a validity: the GTD date, 0 for GTC, now for the end of today. */
export function validityTime(timeInForce: Validity, period: Date | null | undefined, now: number): number {
  if (timeInForce === "2") return period ? new Date(period).getTime() : now;
  if (timeInForce === "1") return 0;
  return now;
}

/** A price typed as text keeps its digits only. */
const priceOf = (value: unknown): number => (typeof value === "number" ? value : Number(String(value ?? "").replace(/\D/g, "")) || 0);

export interface RequestContext {
  account: string;
  lotSize: number;
  now: number;
  /** A new reference for every request; the random source is the page's secure one. */
  ref?: string;
}

export function basicRequest(side: Side, v: OrderFormValues, c: RequestContext) {
  return {
    buySell: sideCode(side),
    clOrderRef: c.ref ?? generateClOrderRef(),
    clientCode: c.account,
    insvtType: "I",
    ordPrice: priceOf(v.ordPrice),
    ordQty: v.ordQty * c.lotSize,
    orderPeriod: validityTime(v.timeInForce, v.orderPeriod, c.now),
    slPrice: 0,
    stockCode: v.stockCode,
    stopLimit: "0",
    timeInForce: v.timeInForce,
    ...(v.splitMode > 0 ? { split: v.split } : {}),
  };
}

/** The advanced type the order travels as: 3 for a sell trailing stop, else 2. */
const advancedType = (side: Side, v: OrderFormValues) => (isTrailingStop(side, v) ? 3 : 2);

export function advancedRequest(side: Side, v: OrderFormValues, c: RequestContext) {
  const trailing = isTrailingStop(side, v);
  return {
    advType: advancedType(side, v),
    buySell: sideCode(side),
    clOrderRef: c.ref ?? generateClOrderRef(),
    clientCode: c.account,
    opr: v.opr ?? 0,
    ordPrice: priceOf(v.ordPrice),
    ordQty: v.ordQty * c.lotSize,
    ordType: 0,
    stockCode: v.stockCode,
    triggerVal: v.triggerVal ?? 0,
    ...(trailing ? { additionalValue: priceOf(v.ordPrice), additionalCondition: 3 } : {}),
    validUntil: validityTime(v.timeInForce, v.orderPeriod, c.now),
    timeInForce: v.timeInForce,
  };
}

export function marketArgs(side: Side, v: OrderFormValues, c: RequestContext): MarketOrderArgs {
  return {
    clOrderRef: c.ref ?? generateClOrderRef(),
    buySell: sideCode(side),
    stockCode: v.stockCode,
    ordType: v.marketType === "FAK" ? 3 : v.marketType === "FOK" ? 4 : 0,
    ordQty: v.ordQty * c.lotSize,
    clientCode: c.account,
  };
}

// ---------------------------------------------------------------- the confirmation's rows

const TYPE_NAMES = { basic: "Basic Order", advanced: "Advance Order", market: "Market Order" } as const;
const VALIDITY_TEXT = { "0": "End of Today", "1": "Good till cancel" } as const;

export function conditionName(side: Side, v: OrderFormValues): string {
  if (side === "buy") return "Auto Price";
  if (isTrailingStop(side, v)) return "Trailing Stop";
  return v.opr === 4 ? "Stop Loss" : "Sell on Strength";
}

export function conditionDesc(side: Side, v: OrderFormValues): string {
  const sign = v.opr === 4 ? "<=" : ">=";
  const base = `Trigger Last Price ${sign} ${toThousandFormat(v.triggerVal ?? 0)}`;
  if (!isTrailingStop(side, v)) return base;
  return `${base} and Cond Reversal from ${v.opr === 4 ? "Bottom" : "Top"} Change is ${v.ordPrice}`;
}

export type Row = [label: string, value: string];

export function confirmationRows(side: Side, v: OrderFormValues, companyName: string | undefined): Row[] {
  const trailing = isTrailingStop(side, v);
  const rows: Row[] = [
    ["Code", v.stockCode],
    ["Company Name", companyName || "-"],
    ["Order Type", TYPE_NAMES[v.order_type]],
  ];
  if (v.order_type === "market") rows.push(["Mode", v.marketType ?? "FAK"]);
  else rows.push(["Price", `Rp${toThousandFormat(trailing ? (v.triggerVal ?? 0) : v.ordPrice)}`]);
  if (v.order_type === "advanced") rows.splice(3, 0, ["Condition", conditionName(side, v)], ["Condition Desc", conditionDesc(side, v)]);
  rows.push(["Lot", toThousandFormat(v.ordQty)]);
  rows.push([trailing || v.order_type === "market" ? "Est. Total Order" : "Total Order", `Rp${toThousandFormat(v.valuePrice)}`]);
  if (v.order_type !== "market") {
    const validity = v.timeInForce === "2" ? (v.orderPeriod ? formatDate(new Date(v.orderPeriod), "dd/MM/yyyy") : "-") : VALIDITY_TEXT[v.timeInForce];
    rows.push(["Order Validity", validity]);
  }
  if (v.splitMode !== 0 && v.split) {
    const { count, from, to } = readSplit(v.split);
    rows.push(["Split Mode", SPLIT_MODES.find((m) => m.value === v.splitMode)?.label ?? "-"]);
    rows.push(["Split In", `Split into ${count}`]);
    if (v.splitMode === 2) rows.push(["Split Range", `from: ${from} to ${to}`]);
  }
  return rows;
}

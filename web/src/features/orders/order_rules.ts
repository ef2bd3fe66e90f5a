// The arithmetic and the checks of the buy and sell forms. A lot is 100 shares in every figure of the
// form; the stock's own lot size is applied only when the request is built (order_requests.ts).
import { z } from "zod";

import { getFraksi, type PriceBand } from "../../context/stores/fraksi_store";

export type Side = "buy" | "sell";
export type OrderType = "basic" | "advanced" | "market";
export type Validity = "0" | "1" | "2";
export type LimitSelector = "cash" | "buying_power";
export type MarketType = "FAK" | "FOK";
export type SplitMode = 0 | 1 | 2 | 3;

/** The sell form's advanced actions: their advType value. */
export const SELL_ACTIONS = [
  { value: 4, label: "Stop Loss" },
  { value: 2, label: "Sell on Strength" },
  { value: 3, label: "Trailing Stop" },
] as const;
export type SellAction = (typeof SELL_ACTIONS)[number];

export interface OrderFormValues {
  stockCode: string;
  order_type: OrderType;
  ordPrice: number;
  /** In lots. */
  ordQty: number;
  valuePrice: number;
  limit_selector?: LimitSelector;
  timeInForce: Validity;
  orderPeriod?: Date | null;
  triggerVal?: number;
  /** 4: last price at or below the trigger; 2: at or above. */
  opr?: 2 | 4 | null;
  advType?: SellAction | null;
  /** Count, then (Random only) the lot range from and to: "0,0,0" without a split. */
  split: string;
  splitMode: SplitMode;
  splitDelay: number;
  marketType?: MarketType;
}

export const LOT = 100;
export const NO_SPLIT = "0,0,0";

export function initialValues(side: Side): OrderFormValues {
  return {
    ...(side === "buy" ? { limit_selector: "cash" as const } : {}),
    order_type: "basic",
    ordPrice: 0,
    ordQty: 0,
    stockCode: "",
    timeInForce: "0",
    valuePrice: 0,
    split: NO_SPLIT,
    splitDelay: 0,
    splitMode: 0,
  };
}

export const isTrailingStop = (side: Side, v: Pick<OrderFormValues, "order_type" | "advType">) =>
  side === "sell" && v.order_type === "advanced" && v.advType?.value === 3;

/** The order's value in rupiah: price × lots × 100 (a trailing stop values at its trigger). */
export function orderValue(side: Side, v: OrderFormValues): number {
  const price = isTrailingStop(side, v) ? (v.triggerVal ?? 0) : v.ordPrice;
  return price * v.ordQty * LOT;
}

/** Lots an amount buys at a price; null when there is no price (the amount then goes back to 0). */
export const lotsForAmount = (amount: number, price: number): number | null => (price > 0 ? Math.floor(amount / price / LOT) : null);

export const AMOUNT_SHORTCUTS = [
  { label: "+1jt", amount: 1_000_000 },
  { label: "+5jt", amount: 5_000_000 },
  { label: "+10jt", amount: 10_000_000 },
  { label: "+50jt", amount: 50_000_000 },
  { label: "+100jt", amount: 100_000_000 },
] as const;

export const PERCENT_PICKS = [
  { label: "10%", pick: 0.1 },
  { label: "25%", pick: 0.25 },
  { label: "50%", pick: 0.5 },
  { label: "75%", pick: 0.75 },
  { label: "100%", pick: 1 },
] as const;

/** Lots of a buy percentage pick of the limit `limit`; the whole limit keeps the minimum fee back. */
export function buyPickLots(limit: number, pick: number, price: number, minFeePercent: number): number {
  const q = pick === 1 ? 1 - minFeePercent / 100 : pick;
  const part = Math.floor(limit * q);
  return part > 0 && price > 0 ? Math.floor(part / (price * LOT)) : 0;
}

/** Lots of a sell percentage pick of the shares available to sell. */
export const sellPickLots = (sellQty: number, pick: number) => (sellQty !== 0 ? Math.floor((sellQty * pick) / LOT) : 0);

/** The pick a ratio matches exactly, or 0. */
export const highlightedPick = (ratio: number) => PERCENT_PICKS.find((p) => p.pick === ratio)?.pick ?? 0;

export const SPLIT_MODES = [
  { value: 1, label: "Normal" },
  { value: 2, label: "Random" },
  { value: 3, label: "Smart" },
] as const;

export function readSplit(split: string | undefined): { count: number; from: number; to: number } {
  const [count, from, to] = String(split ?? NO_SPLIT)
    .split(",")
    .map((n) => Number.parseInt(n, 10) || 0);
  return { count: count ?? 0, from: from ?? 0, to: to ?? 0 };
}

/** The first split rule the order breaks, or "". */
export function splitMessage(splitMode: SplitMode, split: string, lots: number): string {
  if (splitMode === 0) return "";
  const { count, from, to } = readSplit(split);
  const minimum = splitMode === 3 ? 5 : 2;
  if (count > 0 && Math.floor(lots / count) < minimum) return `Min quantity per order split is ${minimum}`;
  if (count > 99) return "Max split count is 99";
  if (count < 2) return "Min split count is 2";
  if (splitMode === 2) {
    if (from === 0 || to === 0) return "Min and Max Range must greater than 0";
    if (from > to) return "Max Range must greater than Min Range";
  }
  return "";
}

const addIssue = (ctx: z.RefinementCtx, path: string, message: string) => ctx.addIssue({ code: "custom", path: [path], message });

/** The form's rules: the submit button stays disabled while any fails (only the split's are shown). */
export const orderSchema = (side: Side) =>
  z
    .looseObject({
      stockCode: z.string().min(1),
      order_type: z.enum(["basic", "advanced", "market"]),
      ordPrice: z.number().gt(0),
      ordQty: z.number().gt(0),
      valuePrice: z.number().gt(0),
      timeInForce: z.enum(["0", "1", "2"]),
      limit_selector: side === "buy" ? z.enum(["cash", "buying_power"]) : z.unknown().optional(),
    })
    .superRefine((v, ctx) => {
      const values = v as unknown as OrderFormValues;
      const split = splitMessage(values.splitMode ?? 0, values.split, values.ordQty);
      if (split) addIssue(ctx, "split", split);
      if (values.order_type !== "market" && values.timeInForce === "2" && !values.orderPeriod) addIssue(ctx, "orderPeriod", "Please fill GTD Date");
      if (values.order_type === "advanced") {
        if (!(Number(values.triggerVal) > 0)) addIssue(ctx, "triggerVal", "Please fill Trigger Price");
        if (!values.opr) addIssue(ctx, "opr", "Please choose Trigger Operator");
      }
    });

export const formComplete = (side: Side, v: OrderFormValues) => orderSchema(side).safeParse(v).success;

const tomorrow = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);

/** What else one field's change sets: the value, the lots, the resets of a type or validity change. */
export function applyChange(side: Side, v: OrderFormValues, change: Partial<OrderFormValues>, estimate = 0, now = new Date()): OrderFormValues {
  let next: OrderFormValues = { ...v, ...change };
  if ("stockCode" in change && change.stockCode !== v.stockCode) {
    next = { ...next, stockCode: change.stockCode ?? "", ordPrice: 0, ordQty: 0, triggerVal: 0, ...(side === "buy" ? { opr: null } : {}) };
  }
  if ("order_type" in change && change.order_type !== v.order_type) {
    const type = change.order_type ?? "basic";
    next = { ...next, order_type: type, marketType: "FAK", ordQty: 0, valuePrice: 0, triggerVal: 0, ordPrice: type === "market" ? estimate : 0, opr: null };
    if (type === "advanced") next = { ...next, split: NO_SPLIT, splitMode: 0, splitDelay: 0 };
    if (side === "sell") next = type === "advanced" ? { ...next, advType: SELL_ACTIONS[0], opr: 4 } : { ...next, advType: null };
  }
  if ("advType" in change && change.advType) next = { ...next, opr: change.advType.value === 4 ? 4 : 2 };
  if ("timeInForce" in change) {
    next = { ...next, orderPeriod: change.timeInForce === "2" ? tomorrow(now) : null };
    if (change.timeInForce !== "0") next = { ...next, split: NO_SPLIT, splitMode: 0, splitDelay: 0 };
  }
  if ("splitMode" in change && (change.splitMode ?? 0) !== 0) next = { ...next, timeInForce: "0", orderPeriod: null };
  if ("valuePrice" in change) {
    const lots = lotsForAmount(change.valuePrice ?? 0, next.ordPrice);
    return lots === null ? { ...next, valuePrice: 0 } : { ...next, ordQty: lots };
  }
  return { ...next, valuePrice: orderValue(side, next) };
}

export interface Position {
  sellQty: number;
  instrQty: number;
  avgPrice?: number;
  uglv?: number;
  pct?: number;
  glpct?: number;
}

export interface CheckContext {
  bands: readonly PriceBand[];
  account: string;
  isMarginStock: boolean;
  cashBalance: number;
  buyingPower: number;
  position?: Position | null;
}

/** The inline messages under the form; each keeps the button disabled. */
export function inlineMessages(side: Side, v: OrderFormValues, c: CheckContext): string[] {
  const out: string[] = [];
  const price = v.ordPrice;
  if (v.order_type !== "market" && !isTrailingStop(side, v) && price > 0) {
    const f = getFraksi(c.bands, v.stockCode, price, "up");
    if (f > 0 && price % f !== 0) out.push("Fraksi harga tidak sesuai");
  }
  if (v.stockCode && c.account.endsWith("M") && !c.isMarginStock) out.push("Bukan saham margin.");
  if (side === "buy" && v.stockCode && v.valuePrice > 0 && v.order_type !== "advanced") {
    const useCash = (v.limit_selector ?? "cash") === "cash";
    if (v.valuePrice > (useCash ? c.cashBalance : c.buyingPower)) out.push(`Harga saham + biaya melebihi ${useCash ? "Cash Available" : "Buying Power"}`);
  }
  if (side === "sell" && v.stockCode) {
    const have = v.order_type === "advanced" ? (c.position?.instrQty ?? 0) : (c.position?.sellQty ?? 0);
    if (v.ordQty * LOT > have) out.push("Melebihi lot yang tersedia");
  }
  return out;
}

export interface BookLevel {
  price: number;
}

export interface BookRecord {
  buyOrderBook?: BookLevel[];
  sellOrderBook?: BookLevel[];
  ara?: number;
  arb?: number;
  last?: number;
}

/** The price a market order is estimated at, from the stock's book. */
export function marketEstimate(side: Side, book: BookRecord | null | undefined): number {
  if (!book) return 0;
  const bids = book.buyOrderBook ?? [];
  const offers = book.sellOrderBook ?? [];
  const single = bids.length === 1 && offers.length === 1;
  if (side === "buy") {
    if (single) return bids[0].price;
    if (offers.length > 0) return offers[offers.length - 1].price;
    if ((book.ara ?? 0) > 0) return book.ara!;
    return book.last ?? 0;
  }
  if (single) return offers[0].price;
  if (bids.length > 0) return bids[bids.length - 1].price;
  if ((book.arb ?? 0) > 0) return book.arb!;
  return book.last ?? 0;
}

const VALIDITY_NAMES: Record<Validity, string> = { "0": "EOT", "1": "GTC", "2": "GTD" };
export const validityName = (v: Validity) => VALIDITY_NAMES[v];

export const ORDER_TYPE_NAMES: Record<OrderType, string> = { basic: "Basic", advanced: "Advanced", market: "Market" };

// The price ladder's rules: its prices between the auto-rejection limits in the exchange's price
// steps, the rows it shows with the book and the user's own orders, and the lots of a click order.
import type { OrderRow } from "./order_rows";
import type { Limit, QtyMethod } from "./fast_order_store";
import { ownOrdersAt, remainingLots } from "./order_list_stores";

export interface PriceBand {
  minPrice: number;
  maxPrice: number;
  fraction: number;
}

export interface BookLevel {
  price: number;
  quantity: number;
  queue?: number;
  /** Lots since the book before (a new price level: its whole quantity). */
  lotChange?: number;
}

export interface IndicativeLevel {
  price: number;
  lot: number;
  queue?: number;
}

export interface LadderBook {
  last: number;
  prev?: number;
  ara: number;
  arb: number;
  buyOrderBook: BookLevel[];
  sellOrderBook: BookLevel[];
  // Pre-opening and pre-closing: the prices and lots the auction would match at.
  buyIndicativeOB?: IndicativeLevel[];
  sellIndicativeOB?: IndicativeLevel[];
  // The day's figures the side panel and the header show.
  open?: number;
  high?: number;
  low?: number;
  close?: number;
  change?: number;
  changePct?: number;
  avgPrice?: number;
  marketcap?: number;
  tradeVolumeLot?: number;
  tradeValue?: number;
  iep?: number;
  iev?: number;
}

/** The price step at `price` (upwards: a band's upper edge takes the next band's step). */
export function fractionAt(bands: readonly PriceBand[], price: number): number {
  const band = bands.find((b) => price >= b.minPrice && price < b.maxPrice) ?? bands.find((b) => price >= b.minPrice && price <= b.maxPrice);
  return band?.fraction ?? 1;
}

const MAX_ROWS = 2000;

/**
 * Every price from the lower to the upper limit: one step throughout when both ends share it,
 * else the lower end's step up to its band's top, then from the upper step's band bottom on.
 */
export function ladderPrices(arb: number, ara: number, bands: readonly PriceBand[]): number[] {
  if (!(arb > 0) || !(ara >= arb)) return [];
  const fB = fractionAt(bands, arb);
  const fA = fractionAt(bands, ara);
  const out: number[] = [];
  if (fA === fB) {
    for (let p = arb; p <= ara && out.length < MAX_ROWS; p += fB) out.push(p);
    return out;
  }
  const low = bands.find((b) => b.fraction === fB && arb >= b.minPrice && arb <= b.maxPrice) ?? bands.find((b) => b.fraction === fB);
  const high = bands.find((b) => b.fraction === fA && ara >= b.minPrice && ara <= b.maxPrice) ?? bands.find((b) => b.fraction === fA);
  for (let p = arb; p <= (low?.maxPrice ?? arb) && out.length < MAX_ROWS; p += fB) out.push(p);
  for (let p = high?.minPrice ?? ara; p <= ara && out.length < MAX_ROWS; p += fA) out.push(p);
  return out;
}

/** Offers above the last price, the auction's indicative rows, the last price alone, bids below it. */
export type LadderKind = "offer" | "indicative" | "last" | "bid";

export interface LadderRow {
  /** Unique in the ladder: an indicative row can stand at a regular row's price. */
  key: string;
  kind: LadderKind;
  price: number;
  bid: number;
  offer: number;
  bidQueue: number;
  offerQueue: number;
  bidChange: number;
  offerChange: number;
  ownBuy: number;
  ownBuyLots: number;
  ownSell: number;
  ownSellLots: number;
}

const levels = <T>(list: unknown): T[] => (Array.isArray(list) ? (list as T[]) : []);

/** Every level of the new book with its lots since the old one (the bids looked through first). */
export function withLotChanges(before: LadderBook | null, next: LadderBook): LadderBook {
  const old = before ? [...levels<BookLevel>(before.buyOrderBook), ...levels<BookLevel>(before.sellOrderBook)] : null;
  const change = (l: BookLevel) => ({ ...l, lotChange: old ? Number(l.quantity) - Number(old.find((o) => o.price === l.price)?.quantity ?? 0) : 0 });
  return { ...next, buyOrderBook: levels<BookLevel>(next.buyOrderBook).map(change), sellOrderBook: levels<BookLevel>(next.sellOrderBook).map(change) };
}

/**
 * The ladder's rows, highest price first: offers above the last price (from it when the best
 * offer stands there), then while an auction runs its indicative offers and bids, then the last
 * price alone when neither side's nearest row holds it, then bids below it (down from it when the
 * best bid stands there). Each row carries the book's level there and the user's own open orders.
 */
export function ladderRows(book: LadderBook, bands: readonly PriceBand[], own: readonly OrderRow[] = []): LadderRow[] {
  // A book without one of its sides (a stock not traded yet) still draws the limits it has.
  const buys = levels<BookLevel>(book.buyOrderBook);
  const sells = levels<BookLevel>(book.sellOrderBook);
  const ara = Number(book.ara) || Math.max(0, ...sells.map((l) => l.price));
  const arb = Number(book.arb) || Math.min(...buys.map((l) => l.price), Number.POSITIVE_INFINITY);
  const prices = [...new Set(ladderPrices(arb, ara, bands))].sort((a, b) => b - a);
  const last = Number(book.last) || 0;
  const bestOffer = Math.min(...sells.map((l) => l.price), Number.POSITIVE_INFINITY);
  const bestBid = Math.max(...buys.map((l) => l.price), 0);
  const empty = { bid: 0, offer: 0, bidQueue: 0, offerQueue: 0, bidChange: 0, offerChange: 0 };
  const withOwn = (key: string, kind: LadderKind, price: number, book: typeof empty): LadderRow => {
    const mineB = ownOrdersAt(own, price, "B");
    const mineS = ownOrdersAt(own, price, "S");
    return { key, kind, price, ...book, ownBuy: mineB.length, ownBuyLots: remainingLots(mineB), ownSell: mineS.length, ownSellLots: remainingLots(mineS) };
  };
  const offers = prices
    .filter((p) => (bestOffer === last ? p >= last : p > last))
    .map((p) => {
      const l = sells.find((x) => x.price === p);
      return withOwn(`offer-${p}`, "offer", p, { ...empty, offer: Number(l?.quantity ?? 0), offerQueue: Number(l?.queue ?? 0), offerChange: Number(l?.lotChange ?? 0) });
    });
  const bids = prices
    .filter((p) => (bestBid === last ? p <= last : p < last))
    .map((p) => {
      const l = buys.find((x) => x.price === p);
      return withOwn(`bid-${p}`, "bid", p, { ...empty, bid: Number(l?.quantity ?? 0), bidQueue: Number(l?.queue ?? 0), bidChange: Number(l?.lotChange ?? 0) });
    });
  const indicativeSells = levels<IndicativeLevel>(book.sellIndicativeOB).filter((l) => l.price > 0);
  const indicativeBuys = levels<IndicativeLevel>(book.buyIndicativeOB).filter((l) => l.price > 0);
  const indicative = [
    ...indicativeSells.map((l, i) => withOwn(`indicative-offer-${i}`, "indicative", l.price, { ...empty, offer: Number(l.lot) || 0, offerQueue: Number(l.queue) || 0 })),
    ...indicativeBuys.map((l, i) => withOwn(`indicative-bid-${i}`, "indicative", l.price, { ...empty, bid: Number(l.lot) || 0, bidQueue: Number(l.queue) || 0 })),
  ];
  const nearestAtLast = offers.at(-1)?.price === last || bids[0]?.price === last;
  const lastRow = last > 0 && !nearestAtLast ? [withOwn(`last-${last}`, "last", last, empty)] : [];
  return [...offers, ...indicative, ...lastRow, ...bids];
}

/** A row's share of its side's lots, in whole percent. */
export const lotShare = (lots: number, total: number) => (total > 0 ? Math.round((lots / total) * 100) : 0);

export interface Candle {
  /** The body (between open and last) crosses the row, not the wick alone. */
  body: boolean;
  /** Green: the last at or above the open. */
  rising: boolean;
}

/** The day candle's part in the row at `price`: none outside the day's low and high, else the wick and maybe the body. */
export function candleAt(price: number, day: { open?: number; high?: number; low?: number; last?: number }): Candle | null {
  const [open, high, low, last] = [day.open, day.high, day.low, day.last].map((v) => Number(v) || 0);
  if (!(high > 0 && low > 0) || price > high || price < low) return null;
  return { body: open > 0 && last > 0 && price >= Math.min(open, last) && price <= Math.max(open, last), rising: open <= last };
}

export interface ClickQuantity {
  method: QtyMethod;
  lots: number;
  percentage: number;
  amount: number;
}

/** What sizes and bounds a click order: the balances, the shares that may be sold, the fee kept back. */
export interface Funds {
  cash: number;
  /** The stock's buying power; the cash stands for it when unknown. */
  buyingPower?: number;
  limit?: Limit;
  sellShares: number;
  minFeePercent: number;
}

/** The rupiah a percentage buys: of the cash (all of it less the fee at 100 %), or of the buying power. */
export function buyAmount(percentage: number, funds: Funds): number {
  if (funds.limit === "buying_power") return Math.floor((Math.max(funds.buyingPower ?? 0, 0) * percentage) / 100);
  const share = percentage === 100 ? 100 - funds.minFeePercent : percentage;
  return Math.floor((share * Math.max(funds.cash, 0)) / 100);
}

/** The lots a percentage of the shares held sells. */
export const sellLots = (percentage: number, sellShares: number) => Math.floor((sellShares * percentage) / 10000);

/** The lots of a click order at `price`. */
export function clickLots(q: ClickQuantity, side: "B" | "S", price: number, funds: Funds): number {
  if (q.method === "qty") return Math.max(0, Math.floor(q.lots));
  if (!(price > 0)) return 0;
  if (q.method === "amount") return Math.floor(q.amount / price / 100);
  if (side === "S") return sellLots(q.percentage, funds.sellShares);
  return Math.floor(buyAmount(q.percentage, funds) / price / 100);
}

/** Why a click order cannot go: more than the balances buy, or more shares than are held. */
export function clickRefusal(side: "B" | "S", price: number, lots: number, funds: Funds): string | null {
  if (lots <= 0) return "Order Lot cannot be 0";
  if (side === "B" && price * lots * 100 > Math.max(funds.buyingPower ?? 0, funds.cash)) return "Total Order exceed Buying Power";
  if (side === "S" && lots * 100 > funds.sellShares) return "Total Lot Order exceed Available Lot";
  return null;
}

export interface TradeDoneRow {
  price: number;
  buyLot: number;
  sellLot: number;
  buyValue: number;
  sellValue: number;
}

/** "B:price#shares|…-S:price#shares|…" as rows by price, highest first; items that are no numbers are left out. */
export function parseTradeDone(text: unknown): TradeDoneRow[] {
  const rows = new Map<number, TradeDoneRow>();
  for (const part of String(text ?? "").split("-")) {
    const side = part.startsWith("B:") ? "buy" : part.startsWith("S:") ? "sell" : null;
    if (!side) continue;
    for (const item of part.slice(2).split("|")) {
      const [p, q] = item.split("#").map(Number);
      if (!(p > 0) || !Number.isFinite(q)) continue;
      const row = rows.get(p) ?? { price: p, buyLot: 0, sellLot: 0, buyValue: 0, sellValue: 0 };
      if (side === "buy") {
        row.buyLot += q / 100;
        row.buyValue += p * q;
      } else {
        row.sellLot += q / 100;
        row.sellValue += p * q;
      }
      rows.set(p, row);
    }
  }
  return [...rows.values()].sort((a, b) => b.price - a.price);
}

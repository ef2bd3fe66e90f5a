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
}

export interface LadderBook {
  last: number;
  prev?: number;
  ara: number;
  arb: number;
  buyOrderBook: BookLevel[];
  sellOrderBook: BookLevel[];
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

export interface LadderRow {
  price: number;
  bid: number;
  offer: number;
  ownBuy: number;
  ownBuyLots: number;
  ownSell: number;
  ownSellLots: number;
}

/** The ladder's rows, highest price first: the book's lots and the user's own open orders at each price. */
export function ladderRows(book: LadderBook, bands: readonly PriceBand[], own: readonly OrderRow[] = []): LadderRow[] {
  // A book without one of its sides (a stock not traded yet) still draws the limits it has.
  const buys = Array.isArray(book.buyOrderBook) ? book.buyOrderBook : [];
  const sells = Array.isArray(book.sellOrderBook) ? book.sellOrderBook : [];
  const ara = Number(book.ara) || Math.max(0, ...sells.map((l) => l.price));
  const arb = Number(book.arb) || Math.min(...buys.map((l) => l.price), Number.POSITIVE_INFINITY);
  const prices = new Set(ladderPrices(arb, ara, bands));
  if (book.last > 0) prices.add(book.last);
  const bids = new Map(buys.map((l) => [l.price, l.quantity]));
  const offers = new Map(sells.map((l) => [l.price, l.quantity]));
  return [...prices]
    .sort((a, b) => b - a)
    .map((price) => {
      const buys = ownOrdersAt(own, price, "B");
      const sells = ownOrdersAt(own, price, "S");
      return {
        price,
        bid: bids.get(price) ?? 0,
        offer: offers.get(price) ?? 0,
        ownBuy: buys.length,
        ownBuyLots: remainingLots(buys),
        ownSell: sells.length,
        ownSellLots: remainingLots(sells),
      };
    });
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

// The price ladder's rules: its prices between the auto-rejection limits in the exchange's price
// steps, the rows it shows with the book and the user's own orders, and the lots of a click order.
import type { OrderRow } from "./order_rows";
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

export type QtyMethod = "qty" | "percentage" | "amount";

export interface ClickQuantity {
  method: QtyMethod;
  lots: number;
  percentage: number;
  amount: number;
}

/** The lots of a click order at `price`. */
export function clickLots(q: ClickQuantity, side: "B" | "S", price: number, funds: { cash: number; sellShares: number; minFeePercent: number }): number {
  if (q.method === "qty") return Math.max(0, Math.floor(q.lots));
  if (!(price > 0)) return 0;
  if (q.method === "amount") return Math.floor(q.amount / price / 100);
  if (side === "S") return Math.floor((funds.sellShares * q.percentage) / 10000);
  const share = q.percentage === 100 ? 100 - funds.minFeePercent : q.percentage;
  return Math.floor((Math.max(funds.cash, 0) * share) / 100 / price / 100);
}

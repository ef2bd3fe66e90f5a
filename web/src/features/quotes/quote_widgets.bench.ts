// @vitest-environment jsdom
// The quote widgets' hot paths, one measurement each: the order book's merge of a stream message
// over the stored book (with the rows it draws), the top 50's sort of a full page of rows, and the
// running trade taking in a stream batch with the page's filter over the kept rows.
// Run by bench/quote_widgets/run (scripts/bench quote_widgets); never a timed test.
import { bench, describe } from "vitest";

import { sortRows, type ColumnDef } from "../../components/data/table_model";
import { DEFAULT_FILTER, passesFilter, type TradeRow } from "./live_trade_rules";
import { withStreamRows } from "./live_trade_store";
import { bookRows, mergeSummary, type OrderBookSummary } from "./order_book_store";

let seed = 7;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};

const levels = (base: number, step: number, n: number) =>
  Array.from({ length: n }, (_, i) => ({ price: base + step * i, quantity: Math.round(random() * 5000) + 1, queue: Math.round(random() * 60) }));

function book(price: number, depth: number): OrderBookSummary {
  return {
    boardCode: "RG", secCode: "BBCA", bestBidQuantity: 100, bestBidPrice: price - 25, bestOfferQuantity: 120, bestOfferPrice: price,
    totalBidQuantity: 0, totalOfferQuantity: 0, last: price, high: price + 100, low: price - 100, close: price - 50, open: price - 25,
    change: 50, changePct: 0.5, tradeValue: 1e12, tradeFreq: 40000, avgPrice: price, tradeVolumeLot: 1e6, iep: 0, iev: 0,
    ara: price * 1.25, arb: price * 0.75, buyOrderBook: levels(price - 25, -25, depth), sellOrderBook: levels(price, 25, depth),
    buyIndicativeOB: [], sellIndicativeOB: [], time: Date.now(), marketcap: 1e15,
  };
}

describe("order book: a stream message merged over the stored book", () => {
  for (const depth of [10, 100]) {
    let stored = book(9000, depth);
    const messages = Array.from({ length: 64 }, (_, i) => {
      const { marketcap: _cap, ...message } = book(9000 + 25 * (i % 5), depth);
      return message;
    });
    let i = 0;
    bench(`${depth} levels a side, merged and its rows drawn`, () => {
      stored = mergeSummary(stored, messages[i++ % messages.length]);
      bookRows(stored);
    });
  }
});

interface SummaryRow {
  stockCode: string;
  last: number;
  change: number;
  changePercent: number;
  val: number;
  vol: number;
  freq: number;
  marketCap: number;
}

describe("top 50: a full page sorted", () => {
  const page: SummaryRow[] = Array.from({ length: 50 }, (_, i) => ({
    stockCode: `S${String(i).padStart(3, "0")}`,
    last: Math.round(random() * 10000),
    change: Math.round(random() * 200 - 100),
    changePercent: random() * 10 - 5,
    val: random() * 1e12,
    vol: random() * 1e8,
    freq: Math.round(random() * 50000),
    marketCap: random() * 1e15,
  }));
  const columns: ColumnDef<SummaryRow>[] = (["stockCode", "last", "change", "changePercent", "val", "vol", "freq", "marketCap"] as const).map((key) => ({ accessorKey: key, header: key }));
  for (const id of ["changePercent", "stockCode", "val"]) {
    bench(`by ${id}, highest first`, () => {
      sortRows(page, [{ id, desc: true }], columns);
    });
  }
});

describe("running trade: a stream batch taken in, the kept rows filtered", () => {
  const trade = (n: number): TradeRow => ({
    time: "100001", board: n % 17 === 0 ? "NG" : "RG", code: `S${n % 40}`, price: 1000 + (n % 50) * 5, change: (n % 11) - 5,
    changePercent: "0.50", lot: 1 + (n % 300), value: (1000 + (n % 50) * 5) * (1 + (n % 300)) * 100, buysell: "buy",
    action: n % 2 ? "BUY" : "SELL", tradeNo: String(n), buyerCode: "YP", buyerType: "D", sellerCode: "CC", sellerType: "D",
  });
  const keep = 75;
  const filtered = { ...DEFAULT_FILTER, action: "buy" as const, minimumLot: 50 };
  const stocks = ["S1", "S2", "S3", "S5", "S8", "S13", "S21", "S34"];
  // 2,000 trades a second arrive as about 34 a 60 Hz frame.
  const batches = Array.from({ length: 32 }, (_, b) => [Array.from({ length: 34 }, (_, i) => trade(b * 34 + i))]);
  let rows = Array.from({ length: keep }, (_, i) => trade(100000 + i));
  let i = 0;
  bench("34 trades in front of 75 kept, filtered by side, lot and 8 stocks", () => {
    rows = withStreamRows(rows, batches[i++ % batches.length], keep);
    rows.filter((r) => passesFilter(r, filtered, stocks));
  });
});

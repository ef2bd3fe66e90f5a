// The book of the form's stock, which a market order is priced from: fetched when the stock is
// chosen, then following its stream.
import { useEffect, useState } from "react";

import { useStream } from "../../context/stores/use_stream";
import type { BookRecord } from "./order_rules";
import { getOrderBook } from "../../libraries/commands.generated";

interface Level {
  price: number;
  quantity?: number;
  lot?: number;
}

export interface BookSummary extends BookRecord {
  buyOrderBook?: Level[];
  sellOrderBook?: Level[];
  last?: number;
  change?: number;
  changePct?: number;
  close?: number;
  secCode?: string;
}

/** The order book of a stock: fetched once, then each stream message replaces it. */
export function useBook(stockCode: string): BookSummary | null {
  const [book, setBook] = useState<BookSummary | null>(null);
  useEffect(() => {
    setBook(null);
    if (!stockCode) return;
    let live = true;
    getOrderBook<{ curMsgInfo?: Array<{ obSummary?: BookSummary }> }>(stockCode, false).then(
      (answer) => live && setBook(answer?.curMsgInfo?.[0]?.obSummary ?? null),
      (e: unknown) => console.error("Failed invoke get order book", e),
    );
    return () => {
      live = false;
    };
  }, [stockCode]);
  useStream<BookSummary>("subscribe_orderbook", stockCode ? { stockCode } : null, (batch) => {
    const latest = batch.filter((b) => !b.secCode || b.secCode === stockCode).at(-1);
    if (latest) setBook(latest);
  });
  return book;
}

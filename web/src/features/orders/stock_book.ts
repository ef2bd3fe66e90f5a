// The book of the form's stock, which a market order is priced from: fetched when the stock is
// chosen, then following its stream. The form holds only the price estimated from it, so a tick
// of the book that leaves that price renders nothing.
import { useEffect, useRef, useState } from "react";

import { useStream } from "../../context/stores/use_stream";
import { marketEstimate, type BookRecord, type Side } from "./order_rules";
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

/** The price a market order of `side` is estimated at from the stock's book: fetched once, then from each stream message. */
export function useMarketEstimate(side: Side, stockCode: string): number {
  const [estimate, setShown] = useState(0);
  // Set only when it moves: a set of the same value can still render the form once.
  const shown = useRef(0);
  const setEstimate = (value: number) => {
    if (value === shown.current) return;
    shown.current = value;
    setShown(value);
  };
  useEffect(() => {
    setEstimate(0);
    if (!stockCode) return;
    let live = true;
    getOrderBook<{ curMsgInfo?: Array<{ obSummary?: BookSummary }> }>(stockCode, false).then(
      (answer) => live && setEstimate(marketEstimate(side, answer?.curMsgInfo?.[0]?.obSummary ?? null)),
      (e: unknown) => console.error("Failed invoke get order book", e),
    );
    return () => {
      live = false;
    };
  }, [side, stockCode]);
  useStream<BookSummary>("subscribe_orderbook", stockCode ? { stockCode } : null, (batch) => {
    const latest = batch.filter((b) => !b.secCode || b.secCode === stockCode).at(-1);
    if (latest) setEstimate(marketEstimate(side, latest));
  });
  return estimate;
}

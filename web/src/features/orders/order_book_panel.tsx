// The book of the form's stock beside the form: fetched when the stock is chosen, then following
// its stream. A click on a level fills the form's price.
import { useEffect, useState } from "react";

import { useStream } from "../../context/stores/use_stream";
import { toThousandFormat } from "../../libraries/format";
import { getOrderBook } from "./api/order_book";
import type { BookRecord } from "./order_rules";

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
    getOrderBook<{ curMsgInfo?: Array<{ obSummary?: BookSummary }> }>(stockCode).then(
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

const ROWS = 10;
const lots = (l: Level | undefined) => (l ? (l.quantity ?? l.lot ?? 0) : 0);

export function OrderBookPanel({ stockCode, book, onPrice }: { stockCode: string; book: BookSummary | null; onPrice(price: number): void }) {
  const bids = book?.buyOrderBook ?? [];
  const offers = book?.sellOrderBook ?? [];
  const prev = book?.close ?? 0;
  const tone = (price: number) => (prev <= 0 || price === prev ? "kp-flat" : price > prev ? "kp-up" : "kp-down");
  return (
    <div className="kp-order-book" data-testid="order-form-book">
      {book && (
        <div className="kp-order-book-head">
          <span>{book.secCode}</span>
          <span className={tone(book.last ?? 0)}>{toThousandFormat(book.last ?? 0)}</span>
        </div>
      )}
      <table>
        <thead>
          <tr>
            <th>Lot</th>
            <th>Bid</th>
            <th>Offer</th>
            <th>Lot</th>
          </tr>
        </thead>
        <tbody>
          {Array.from({ length: ROWS }, (_, i) => {
            const bid = bids[i];
            const offer = offers[i];
            return (
              <tr key={i}>
                <td>{bid ? toThousandFormat(lots(bid)) : ""}</td>
                <td className={bid ? `kp-order-book-price ${tone(bid.price)}` : ""} onClick={() => bid && onPrice(bid.price)}>
                  {bid ? toThousandFormat(bid.price) : ""}
                </td>
                <td className={offer ? `kp-order-book-price ${tone(offer.price)}` : ""} onClick={() => offer && onPrice(offer.price)}>
                  {offer ? toThousandFormat(offer.price) : ""}
                </td>
                <td>{offer ? toThousandFormat(lots(offer)) : ""}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {!book && <div className="kp-order-book-empty">{stockCode ? "Loading the order book…" : "Choose a stock to see its order book"}</div>}
    </div>
  );
}

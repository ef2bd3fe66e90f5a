// One stock's latest trades: the history first, then the market's trades of that stock in front as
// they come, under a listener name of the caller's own; the order book's trade-done popover and the
// per-stock running trade follow it.
import { useEffect, useState } from "react";

import { listen } from "../../libraries/core";
import { mapApiDataToLiveTradeData, type HistoryRow, type TradeRow } from "./live_trade_rules";
import { streamRows } from "./live_trade_store";
import { getLiveTrade, subscribeLiveTradeAll, unsubscribeLiveTradeAll } from "../../libraries/commands.generated";

/** How long a new row count waits for the next before it is applied. */
export const ROW_COUNT_DELAY_MS = 500;

export interface StockTradesOptions {
  stockCode: string;
  listenerName: string;
  /** Rows kept at most. */
  capacity: number;
  /** Rows the history asks for. */
  historyLimit: number;
}

export function useStockTrades({ stockCode, listenerName, capacity, historyLimit }: StockTradesOptions): { rows: TradeRow[]; loading: boolean } {
  const [rows, setRows] = useState<TradeRow[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!stockCode) return;
    let gone = false;
    let stop: (() => void) | null = null;
    setRows([]);
    setLoading(true);
    (async () => {
      try {
        const answer = await getLiveTrade<{ latestTradeDetail?: HistoryRow[] } | null>(undefined, undefined, "up", undefined, undefined, undefined, historyLimit, undefined, undefined, undefined, stockCode);
        if (gone) return;
        const history = mapApiDataToLiveTradeData(answer?.latestTradeDetail ?? []).filter((r) => r.code === stockCode);
        setRows((now) => [...now, ...history].slice(0, capacity));
      } catch (e) {
        console.error(`Failed to fetch the trades of ${stockCode}:`, e);
      } finally {
        if (!gone) setLoading(false);
      }
      try {
        await unsubscribeLiveTradeAll(listenerName);
        if (gone) return;
        await subscribeLiveTradeAll(listenerName);
        const unlisten = await listen<unknown>(listenerName, (e) => {
          const mine = streamRows([e.payload]).filter((r) => r.code === stockCode);
          if (mine.length) setRows((now) => [...mine, ...now].slice(0, capacity));
        });
        // Left while subscribing: undo it.
        if (gone) {
          unlisten();
          await unsubscribeLiveTradeAll(listenerName);
        } else stop = unlisten;
      } catch (e) {
        console.error(`Failed to follow the trades of ${stockCode}:`, e);
      }
    })();
    return () => {
      gone = true;
      if (stop) {
        stop();
        unsubscribeLiveTradeAll(listenerName).catch((e: unknown) => console.error("unsubscribe_live_trade_all", e));
      }
    };
  }, [stockCode, listenerName, capacity, historyLimit]);
  return { rows, loading };
}

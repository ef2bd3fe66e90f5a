// When the trade book views ask again: when one opens or its stock changes, then, while the market
// is in one of its trading states, at every wall-clock boundary of its interval. The spinner shows
// only while a stock's first answer is on its way; a failure is logged and keeps the cached answer.
import { useEffect, useState } from "react";

import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { scheduleAlignedInterval } from "../../libraries/helpers";
import { REFRESH_STATES } from "./trade_book_chart_rules";

export function useTradeBookFetch(stockCode: string, what: string, cached: (stockCode: string) => boolean, fetch: (stockCode: string) => Promise<void>, minutes: number): boolean {
  const state = useTradeStatusStore((s) => s.tradeStatus.state);
  const refreshing = REFRESH_STATES.has(state);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!stockCode) return;
    let live = true;
    const ask = () => {
      const first = !cached(stockCode);
      if (first) setLoading(true);
      fetch(stockCode)
        .catch((e: unknown) => console.error(`Failed to fetch the trade book ${what} of ${stockCode}:`, e))
        .finally(() => live && first && setLoading(false));
    };
    ask();
    const cancel = refreshing ? scheduleAlignedInterval(ask, minutes) : () => undefined;
    return () => {
      live = false;
      cancel();
    };
  }, [stockCode, refreshing, what, cached, fetch, minutes]);
  return loading;
}

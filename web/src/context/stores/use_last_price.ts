// One stock's last price, change and previous close: asked once when the stock is chosen, then
// followed on the last-price stream until the stock changes or the view closes.
import { useEffect, useState } from "react";

import { useStream } from "./use_stream";
import { getMarketinfoLatestprice } from "../../libraries/commands.generated";

export interface LastPrice {
  last: number;
  change: number;
  prev: number;
}

export function useLastPrice(stockCode: string): LastPrice | null {
  const [price, setPrice] = useState<LastPrice | null>(null);
  useEffect(() => {
    if (!stockCode) {
      setPrice(null);
      return;
    }
    let live = true;
    getMarketinfoLatestprice<{ curMsgInfo?: Array<{ latestPrice?: LastPrice | null }> }>(stockCode).then(
      (answer) => {
        if (!live) return;
        const p = answer?.curMsgInfo?.[0]?.latestPrice;
        setPrice(p ? { last: Number(p.last) || 0, change: Number(p.change) || 0, prev: Number(p.prev) || 0 } : null);
      },
      // The display keeps what it showed.
      (e: unknown) => console.error("Failed invoke get latest price", e),
    );
    return () => {
      live = false;
    };
  }, [stockCode]);
  useStream<{ seccode?: string; last?: number; change?: number; prev?: number }>("subscribe_lastprice", stockCode ? { stockCode } : null, (batch) => {
    const m = batch.filter((b) => !b.seccode || b.seccode === stockCode).at(-1);
    if (m) setPrice({ last: Number(m.last) || 0, change: Number(m.change) || 0, prev: Number(m.prev) || 0 });
  });
  return price;
}

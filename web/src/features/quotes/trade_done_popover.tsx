// The order book's latest trades of its stock: the history first, then the market's trades of that
// stock in front as they come, under a listener name of the widget's own.
import { useEffect, useState } from "react";

import { Popover } from "../../components/common/overlays";
import { invoke, listen } from "../../libraries/core";
import { toThousandFormat } from "../../libraries/format";
import { mapApiDataToLiveTradeData, type HistoryRow, type TradeRow } from "./live_trade_rules";
import { streamRows } from "./live_trade_store";

const colour = (action: string) => (action === "BUY" ? "#00A807" : action === "SELL" ? "#E0342B" : "#8C8C8C");

function TradeDoneList({ stockCode, listenerName, rows: capacity }: { stockCode: string; listenerName: string; rows: number }) {
  const [rows, setRows] = useState<TradeRow[]>([]);
  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    setRows([]);
    (async () => {
      try {
        const answer = await invoke<{ latestTradeDetail?: HistoryRow[] } | null>("get_live_trade", { limit: 20, dir: "up", stock: stockCode });
        if (gone) return;
        const history = mapApiDataToLiveTradeData(answer?.latestTradeDetail ?? []).filter((r) => r.code === stockCode);
        setRows((now) => [...now, ...history].slice(0, capacity));
      } catch (e) {
        console.error("Failed to fetch the trades of the order book:", e);
      }
      try {
        await invoke("unsubscribe_live_trade_all", { listenerName });
        if (gone) return;
        await invoke("subscribe_live_trade_all", { listenerName });
        const unlisten = await listen<unknown>(listenerName, (e) => {
          const mine = streamRows([e.payload]).filter((r) => r.code === stockCode);
          if (mine.length) setRows((now) => [...mine, ...now].slice(0, capacity));
        });
        // Closed while subscribing: undo it.
        if (gone) {
          unlisten();
          await invoke("unsubscribe_live_trade_all", { listenerName });
        } else stop = unlisten;
      } catch (e) {
        console.error("Failed to follow the trades of the order book:", e);
      }
    })();
    return () => {
      gone = true;
      if (stop) {
        stop();
        invoke("unsubscribe_live_trade_all", { listenerName }).catch((e: unknown) => console.error("unsubscribe_live_trade_all", e));
      }
    };
  }, [stockCode, listenerName, capacity]);
  return (
    <table className="kp-ob-done" aria-label="Trade Done">
      <thead>
        <tr>
          <th>Done</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={`${r.tradeNo}-${i}`}>
            <td style={{ color: colour(r.action) }}>{toThousandFormat(r.lot)}</td>
          </tr>
        ))}
        {rows.length === 0 && (
          <tr>
            <td className="kp-ob-done-empty">No trades yet</td>
          </tr>
        )}
      </tbody>
    </table>
  );
}

export function TradeDonePopover({ stockCode, listenerName, capacity }: { stockCode: string; listenerName: string; capacity: number }) {
  const [open, setOpen] = useState(false);
  return (
    <Popover
      open={open}
      onOpenChange={setOpen}
      side="right"
      label="Trade Done"
      trigger={
        <button type="button" className="kp-ob-done-button" aria-label="Trade Done" disabled={!stockCode}>
          {open ? "‹" : "›"}
        </button>
      }
    >
      {open && stockCode && <TradeDoneList stockCode={stockCode} listenerName={listenerName} rows={Math.max(1, capacity - 2)} />}
    </Popover>
  );
}

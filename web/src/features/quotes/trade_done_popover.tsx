// The order book's latest trades of its stock, under a listener name of the widget's own.
import { useState } from "react";

import { Popover } from "../../components/common/overlays";
import { toThousandFormat } from "../../libraries/format";
import { useDebounce } from "../../libraries/hooks/use_debounce";
import { ROW_COUNT_DELAY_MS, useStockTrades } from "./stock_trades";

const HISTORY_ROWS = 20;

const colour = (action: string) => (action === "BUY" ? "#00A807" : action === "SELL" ? "#E0342B" : "#8C8C8C");

function TradeDoneList({ stockCode, listenerName, rows: capacity }: { stockCode: string; listenerName: string; rows: number }) {
  const { rows } = useStockTrades({ stockCode, listenerName, capacity, historyLimit: HISTORY_ROWS });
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
  // A widget being resized asks again only once its height has settled.
  const rows = useDebounce(Math.max(1, capacity - 2), ROW_COUNT_DELAY_MS);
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
      {open && stockCode && <TradeDoneList stockCode={stockCode} listenerName={listenerName} rows={rows} />}
    </Popover>
  );
}

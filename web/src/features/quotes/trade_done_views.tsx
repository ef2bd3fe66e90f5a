// The day's trades of one stock by price: the done list beside the order forms (price, volume and
// value), and the order book's lots bought and sold at each price, by lot or by value.
import { useCallback, useEffect, useState } from "react";

import { Icon } from "../../components/common/icons";
import { track } from "../../libraries/analytics/analytics";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { doneRows, sideDoneRows, type DoneRow, type SideDoneRow } from "./trade_done_rules";
import "./quotes.css";
import { getTradeDoneBuysellSingleStock, getTradeDoneSingleStock } from "../../libraries/commands.generated";

const FILLER_ROWS = 12;

/** The rows of a command's answer, asked when the stock changes and by refresh; a failure keeps the rows. */
function useDone<R>(bySide: boolean, stockCode: string, read: (answer: unknown) => R[]) {
  const [rows, setRows] = useState<R[]>([]);
  const [loading, setLoading] = useState(false);
  const [ask, setAsk] = useState(0);
  useEffect(() => {
    if (!stockCode) return;
    let live = true;
    setLoading(true);
    const asked = bySide ? getTradeDoneBuysellSingleStock<unknown>(stockCode) : getTradeDoneSingleStock<unknown>(stockCode);
    asked
      .then((answer) => live && setRows(read(answer)))
      .catch((e: unknown) => console.error(`Failed to fetch the trade done of ${stockCode}:`, e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [bySide, stockCode, read, ask]);
  // A new stock starts empty.
  useEffect(() => setRows([]), [stockCode]);
  const refresh = useCallback(() => setAsk((n) => n + 1), []);
  return { rows, loading, refresh };
}

function RefreshButton({ onClick, disabled }: { onClick(): void; disabled: boolean }) {
  return (
    <button type="button" className="kp-done-refresh" title="Refresh" aria-label="Refresh" disabled={disabled} onClick={onClick}>
      <Icon name="refresh" size={14} />
    </button>
  );
}

/** The done list of the order forms: one row a price, newest answer first as the server orders it. */
export function TradeDone({ stockCode }: { stockCode: string }) {
  const { rows, loading, refresh } = useDone<DoneRow>(false, stockCode, doneRows);
  return (
    <div className="kp-done" data-testid="trade-done-list">
      <div className="kp-done-scroll">
        <table className="kp-ob-table kp-done-table">
          <thead>
            <tr>
              <th className="kp-ob-centre">Done Price</th>
              <th className="kp-ob-right">Volume</th>
              <th className="kp-ob-right">Value</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.price} data-testid="trade-done-row">
                <td className="kp-ob-centre">{toThousandFormat(r.price)}</td>
                <td className="kp-ob-right">{toThousandFormat(r.lot)}</td>
                <td className="kp-ob-right">{toThousandFormat(r.value)}</td>
              </tr>
            ))}
            {Array.from({ length: Math.max(0, FILLER_ROWS - rows.length) }, (_, i) => (
              <tr key={`empty-${i}`} className="kp-ob-empty">
                <td colSpan={3} />
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <RefreshButton onClick={refresh} disabled={!stockCode || loading} />
    </div>
  );
}

type DoneView = "lot" | "value";

/** The order book's Trade Done tab: bought and sold at each price, highest first, with a two-coloured bar. */
export function TradeDoneBySide({ stockCode, tracked = false }: { stockCode: string; tracked?: boolean }) {
  const { rows, loading, refresh } = useDone<SideDoneRow>(true, stockCode, sideDoneRows);
  const [view, setView] = useState<DoneView>("lot");
  const buy = (r: SideDoneRow) => (view === "lot" ? r.buyLot : r.buyValue);
  const sell = (r: SideDoneRow) => (view === "lot" ? r.sellLot : r.sellValue);
  const choose = (next: DoneView) => {
    if (next === view) return;
    setView(next);
    if (tracked) track("order_book_trade_done_view_toggled", { View: next === "lot" ? "Lot" : "Value", "Stock Symbol": stockCode });
  };
  return (
    <div className="kp-done" data-testid="trade-done-side">
      <div className="kp-done-scroll">
        <table className="kp-ob-table kp-done-table">
          <colgroup>
            <col style={{ width: "22%" }} />
            <col />
            <col style={{ width: "22%" }} />
          </colgroup>
          <thead>
            <tr>
              <th className="kp-ob-centre">Price</th>
              <th className="kp-ob-centre">
                {(["lot", "value"] as const).map((v) => (
                  <button key={v} type="button" className={`kp-done-view${view === v ? " on" : ""}`} aria-pressed={view === v} onClick={() => choose(v)}>
                    {v === "lot" ? "Lot" : "Value"}
                  </button>
                ))}
              </th>
              <th className="kp-ob-right">Total</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const b = buy(r);
              const s = sell(r);
              const whole = b + s;
              return (
                <tr key={r.price} data-testid="trade-done-side-row">
                  <td className="kp-ob-centre">{toThousandFormat(r.price)}</td>
                  <td>
                    <div className="kp-done-bar" title={`Buy ${formatNumber(b)} / Sell ${formatNumber(s)}`}>
                      <span className="kp-done-buy" style={{ width: `${whole ? (b / whole) * 100 : 0}%` }}>
                        {b ? formatNumber(b) : ""}
                      </span>
                      <span className="kp-done-sell" style={{ width: `${whole ? (s / whole) * 100 : 0}%` }}>
                        {s ? formatNumber(s) : ""}
                      </span>
                    </div>
                  </td>
                  <td className="kp-ob-right">{formatNumber(whole)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {!loading && rows.length === 0 && <div className="kp-ob-hint">No Data</div>}
      </div>
      <RefreshButton
        disabled={!stockCode || loading}
        onClick={() => {
          refresh();
          if (tracked) track("order_book_trade_done_refreshed", { "Stock Symbol": stockCode });
        }}
      />
    </div>
  );
}

// The ladder's side panel at its wide size: the stock's day figures from its book, its running trade
// (another feature's panel) and its traded lots by price and side.
import { useCallback, useEffect, useState, type ReactNode } from "react";

import { Slot } from "../../components/widget/slot";
import { track } from "../../libraries/analytics/analytics";
import { formatAsThousand, formatNumber } from "../../libraries/format";
import { parseTradeDone, type LadderBook, type TradeDoneRow } from "./fast_order_rules";
import { getTradeDoneBuysellSingleStock } from "../../libraries/commands.generated";

const short = (n: unknown) => formatNumber(Number(n) || 0, 1);
const whole = (n: unknown) => formatAsThousand(Math.floor(Number(n) || 0));

export function FastOrderStockInfo({ book }: { book: LadderBook | null }) {
  const b = book ?? ({} as Partial<LadderBook>);
  const cells: Array<[string, string]> = [
    ["Open", whole(b.open)],
    ["High", whole(b.high)],
    ["Low", whole(b.low)],
    ["Prev", whole(b.close ?? b.prev)],
    ["Avg", whole(b.avgPrice)],
    ["Cap", short(b.marketcap)],
    ["Vol", short(b.tradeVolumeLot)],
    ["ARA", whole(b.ara)],
    ["IEP", whole(b.iep)],
    ["Val", short(b.tradeValue)],
    ["ARB", whole(b.arb)],
    ["IEV", short(Number(b.iev ?? 0) / 100)],
  ];
  return (
    <dl className="kp-fast-info" data-testid="fast-stock-info">
      {cells.map(([k, v]) => (
        <span key={k} className="kp-fast-figure">
          <dt>{k}</dt>
          <dd>{v}</dd>
        </span>
      ))}
    </dl>
  );
}

function Section({ title, children, extra }: { title: string; children: ReactNode; extra?: ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="kp-fast-section" data-open={open}>
      <header>
        <button type="button" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
          {open ? "▾" : "▸"} {title}
        </button>
        {extra}
      </header>
      {open && <div className="kp-fast-section-body">{children}</div>}
    </section>
  );
}

export function FastOrderTradeDone({ stock }: { stock: string }) {
  const [rows, setRows] = useState<TradeDoneRow[]>([]);
  const [byValue, setByValue] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = useCallback(async () => {
    if (!stock) return setRows([]);
    try {
      setRows(parseTradeDone(await getTradeDoneBuysellSingleStock<string>(stock)));
      setError(null);
    } catch (e) {
      console.error("Failed invoke get trade done buysell single stock", e);
      setError("Failed to load the trade done");
    }
  }, [stock]);
  useEffect(() => void load(), [load]);
  const buy = (r: TradeDoneRow) => (byValue ? r.buyValue : r.buyLot);
  const sell = (r: TradeDoneRow) => (byValue ? r.sellValue : r.sellLot);
  return (
    <div className="kp-fast-trade-done" data-testid="fast-trade-done">
      <div className="kp-fast-td-row kp-fast-td-head">
        <span>Price</span>
        <span>
          <button type="button" aria-pressed={!byValue} onClick={() => setByValue(false)}>
            Lot
          </button>
          {" / "}
          <button type="button" aria-pressed={byValue} onClick={() => setByValue(true)}>
            Value
          </button>
        </span>
        <span>Total</span>
        <button
          type="button"
          className="kp-fast-td-refresh"
          onClick={() => {
            track("fast_order_running_trade_refreshed", { "Stock Symbol": stock });
            void load();
          }}
        >
          Refresh
        </button>
      </div>
      {error && (
        <div role="alert" className="kp-order-error">
          {error}
        </div>
      )}
      {rows.length === 0 && !error && <div className="kp-order-note">No Data</div>}
      {rows.map((r) => {
        const total = buy(r) + sell(r);
        const share = total > 0 ? (buy(r) / total) * 100 : 0;
        return (
          <div key={r.price} className="kp-fast-td-row">
            <span>{formatAsThousand(r.price)}</span>
            <span className="kp-fast-td-bar" style={{ background: `linear-gradient(90deg, #02b16d ${share}%, #ed1c24 ${share}%)` }}>
              <span>{short(buy(r))}</span>
              <span>{short(sell(r))}</span>
            </span>
            <span>{short(total)}</span>
          </div>
        );
      })}
    </div>
  );
}

export function FastOrderSidePanel({ stock, book }: { stock: string; book: LadderBook | null }) {
  return (
    <aside className="kp-fast-side" data-testid="fast-side-panel">
      <FastOrderStockInfo book={book} />
      <Section title="Running Trade">
        <div className="kp-fast-running">{stock ? <Slot name="running-trade" stockCode={stock} /> : <div className="kp-order-note">No Data</div>}</div>
      </Section>
      <Section title="Trade Done">
        <FastOrderTradeDone stock={stock} />
      </Section>
    </aside>
  );
}

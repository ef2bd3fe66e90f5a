// The stock detail's market sections below the order book and the running trade: the trade book (its
// chart, by price and by time), and the daily prices of the last month.
import { useEffect, useState, type ReactNode } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { toThousandFormat, numberWithPlusOrMinusThousandFormat } from "../../libraries/format";
import { getIndexChartData, getTradeBookTypePrice, getTradeBookTypeTime } from "../../libraries/commands.generated";
import { bookStore } from "./order_book_store";
import {
  against,
  barParts,
  dailyRows,
  dayText,
  percentText,
  tradeBookByPrice,
  tradeBookByTime,
  type DailyRow,
  type TradeBookByPrice,
  type TradeBookByTime,
} from "./stock_detail_sections_rules";
import { TradeBookChart } from "./trade_book_chart";
import { useTradeBookStore } from "./trade_book_store";
import { useTradeBookFetch } from "./use_trade_book";

const n = (v: number) => toThousandFormat(v);

const priceCached = (code: string) => !!useTradeBookStore.getState().price[code];
const timeCached = (code: string) => !!useTradeBookStore.getState().time[code];
const fetchPrice = async (code: string) => useTradeBookStore.getState().setPrice(code, tradeBookByPrice(await getTradeBookTypePrice<unknown>(code)));
const fetchTime = async (code: string) => useTradeBookStore.getState().setTime(code, tradeBookByTime(await getTradeBookTypeTime<unknown>(code)));

function Table({ testId, loading, empty, children }: { testId: string; loading: boolean; empty: boolean; children: ReactNode }) {
  return (
    <div className="kp-sd-table-wrap" data-testid={testId}>
      <table className="kp-ob-table kp-sd-table">{children}</table>
      {loading && empty && (
        <div className="kp-ob-hint">
          <LoadingSpinner size={28} />
        </div>
      )}
      {!loading && empty && <div className="kp-ob-hint">Data not available</div>}
    </div>
  );
}

/** A column of a trade book table: its head, its row cell and its total cell, with their colour. */
interface BookColumn<R, T> {
  head: string;
  row(r: R): ReactNode;
  total(t: T): ReactNode;
  tone?: string;
}

function BookTable<R, T>({ id, columns, rows, summary, keyOf, loading, toneOf }: { id: string; columns: BookColumn<R, T>[]; rows: R[]; summary?: T; keyOf(r: R): string | number; loading: boolean; toneOf?(r: R, column: number): string }) {
  return (
    <Table testId={`trade-book-${id}`} loading={loading} empty={rows.length === 0}>
      <thead>
        <tr>
          {columns.map((c) => (
            <th key={c.head}>{c.head}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={keyOf(r)} data-testid={`trade-book-${id}-row`}>
            {columns.map((c, i) => (
              <td key={c.head} className={toneOf?.(r, i) ?? c.tone}>
                {c.row(r)}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      {summary && rows.length > 0 && (
        <tfoot>
          <tr data-testid={`trade-book-${id}-total`}>
            {columns.map((c) => (
              <td key={c.head} className={c.tone}>
                {c.total(summary)}
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </Table>
  );
}

const TOTAL = () => <b>TOTAL</b>;
const UP = "kp-sd-up";
const DOWN = "kp-sd-down";

type PriceRow = TradeBookByPrice["rows"][number];
type PriceTotals = TradeBookByPrice["summary"];
const PRICE_COLUMNS: BookColumn<PriceRow, PriceTotals>[] = [
  { head: "Price", row: (r) => r.price, total: TOTAL },
  { head: "T Lot", row: (r) => n(r.totalLot), total: (t) => n(t.totalLot) },
  { head: "T Freq", row: (r) => n(r.totalFreq), total: (t) => n(t.totalFreq) },
  { head: "B Lot", row: (r) => n(r.buyLot), total: (t) => n(t.totalBuyLot), tone: UP },
  { head: "S Lot", row: (r) => n(r.sellLot), total: (t) => n(t.totalSellLot), tone: DOWN },
  { head: "B Freq", row: (r) => n(r.buyFreq), total: (t) => n(t.totalBuyFreq), tone: UP },
  { head: "S Freq", row: (r) => n(r.sellFreq), total: (t) => n(t.totalSellFreq), tone: DOWN },
  { head: "Pre Lot", row: (r) => n(r.preLot), total: (t) => n(t.totalPreLot) },
  { head: "Pre Freq", row: (r) => n(r.preFreq), total: (t) => n(t.totalPreFreq) },
  { head: "Post Lot", row: (r) => n(r.postLot), total: (t) => n(t.totalPostLot) },
  { head: "Post Freq", row: (r) => n(r.postFreq), total: (t) => n(t.totalPostFreq) },
];

export function TradeBookByPriceView({ stockCode }: { stockCode: string }) {
  const book = useTradeBookStore((s) => s.price[stockCode]) as TradeBookByPrice | undefined;
  const loading = useTradeBookFetch(stockCode, "by price", priceCached, fetchPrice, 1);
  const close = bookStore(true)((s) => s.allStockOrderBook[stockCode]?.close ?? 0);
  return (
    <BookTable
      id="price"
      columns={PRICE_COLUMNS}
      rows={book?.rows ?? []}
      summary={book?.summary}
      keyOf={(r) => r.price}
      loading={loading}
      // The price against the previous close of the expanded book.
      toneOf={(r, i) => (i === 0 ? against(r.price, close) : PRICE_COLUMNS[i].tone ?? "")}
    />
  );
}

function ShareBar({ buy, sell }: { buy: number; sell: number }) {
  const parts = barParts(buy, sell);
  return (
    <div className={parts ? "kp-sd-share" : "kp-sd-share kp-sd-share-none"} data-testid="trade-book-time-bar">
      {parts && <span className="kp-sd-share-buy" style={{ width: `${parts.buy}%` }} />}
      {parts && <span className="kp-sd-share-sell" style={{ width: `${parts.sell}%` }} />}
    </div>
  );
}

type TimeRow = TradeBookByTime["rows"][number];
type TimeTotals = TradeBookByTime["summary"];
const TIME_COLUMNS: BookColumn<TimeRow, TimeTotals>[] = [
  { head: "Time", row: (r) => r.time, total: TOTAL },
  { head: "Buy Lot", row: (r) => n(r.buyLot), total: (t) => n(t.totalBuyLot), tone: UP },
  { head: "%Buy", row: (r) => percentText(r.buyPercentage), total: (t) => percentText(t.avgBuyPercentage) },
  { head: "Chart", row: (r) => <ShareBar buy={r.buyPercentage} sell={r.sellPercentage} />, total: (t) => <ShareBar buy={t.avgBuyPercentage} sell={t.avgSellPercentage} /> },
  { head: "%Sell", row: (r) => percentText(r.sellPercentage), total: (t) => percentText(t.avgSellPercentage) },
  { head: "Sell Lot", row: (r) => n(r.sellLot), total: (t) => n(t.totalSellLot), tone: DOWN },
  { head: "Pre Lot", row: (r) => n(r.preLot), total: (t) => n(t.totalPreLot) },
  { head: "Pre Freq", row: (r) => n(r.preFreq), total: (t) => n(t.totalPreFreq) },
  { head: "Post Lot", row: (r) => n(r.postLot), total: (t) => n(t.totalPostLot) },
  { head: "Post Freq", row: (r) => n(r.postFreq), total: (t) => n(t.totalPostFreq) },
];

export function TradeBookByTimeView({ stockCode }: { stockCode: string }) {
  const book = useTradeBookStore((s) => s.time[stockCode]) as TradeBookByTime | undefined;
  const loading = useTradeBookFetch(stockCode, "by time", timeCached, fetchTime, 5);
  return <BookTable id="time" columns={TIME_COLUMNS} rows={book?.rows ?? []} summary={book?.summary} keyOf={(r) => r.time} loading={loading} />;
}

const TRADE_BOOK_TABS = ["Chart", "Price", "Time"] as const;

/** The Trade Book section: its three views under tabs at the right, the chart first. */
export function TradeBookSection({ stockCode }: { stockCode: string }) {
  const [tab, setTab] = useState<(typeof TRADE_BOOK_TABS)[number]>("Chart");
  return (
    <div className="kp-sd-tradebook">
      <div className="kp-sd-subtabs" role="tablist" aria-label="Trade book views">
        {TRADE_BOOK_TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? "kp-sd-tab kp-sd-tab-on" : "kp-sd-tab"} onClick={() => setTab(name)}>
            {name}
          </button>
        ))}
      </div>
      {tab === "Chart" && <TradeBookChart stockCode={stockCode} />}
      {tab === "Price" && <TradeBookByPriceView stockCode={stockCode} />}
      {tab === "Time" && <TradeBookByTimeView stockCode={stockCode} />}
    </div>
  );
}

/** The last month's daily prices of the stock, newest first; a failed request leaves the table as it was. */
export function DailyPrices({ stockCode }: { stockCode: string }) {
  const [rows, setRows] = useState<DailyRow[]>([]);
  const [loading, setLoading] = useState(false);
  // Another stock starts empty.
  useEffect(() => setRows([]), [stockCode]);
  useEffect(() => {
    if (!stockCode) return;
    let live = true;
    const to = new Date();
    const from = new Date(to);
    from.setMonth(from.getMonth() - 1);
    setLoading(true);
    getIndexChartData<unknown>(stockCode, "1D", Math.floor(from.getTime() / 1000), Math.floor(to.getTime() / 1000))
      .then((candles) => {
        // The chart service's no-data form reaches the page as no bars: the table stays as it was.
        if (!Array.isArray(candles) || candles.length === 0) console.error("Failed to fetch daily price history:", "no data");
        else if (live) setRows(dailyRows(candles));
      })
      .catch((e: unknown) => console.error("Failed to fetch daily price history:", e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [stockCode]);
  return (
    <Table testId="daily-prices" loading={loading} empty={rows.length === 0}>
      <thead>
        <tr>
          {["Date", "High", "Low", "Last", "Chg", "%Chg", "Lot"].map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.time} data-testid="daily-price-row">
            <td>{dayText(r.time)}</td>
            <td className={against(r.high, r.open)}>{n(r.high)}</td>
            <td className={against(r.low, r.open)}>{n(r.low)}</td>
            <td className={against(r.last, r.open)}>{n(r.last)}</td>
            <td className={against(r.change, 0)}>{numberWithPlusOrMinusThousandFormat(r.change)}</td>
            <td className={against(r.changePercent, 0)}>{numberWithPlusOrMinusThousandFormat(r.changePercent, undefined, true, 2)}%</td>
            <td>{n(Math.round(r.lot))}</td>
          </tr>
        ))}
      </tbody>
    </Table>
  );
}

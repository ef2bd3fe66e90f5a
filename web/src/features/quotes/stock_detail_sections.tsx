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

export function TradeBookByPriceView({ stockCode }: { stockCode: string }) {
  const book = useTradeBookStore((s) => s.price[stockCode]) as TradeBookByPrice | undefined;
  const loading = useTradeBookFetch(stockCode, "by price", priceCached, fetchPrice, 1);
  const close = bookStore(true)((s) => s.allStockOrderBook[stockCode]?.close ?? 0);
  const rows = book?.rows ?? [];
  const t = book?.summary;
  return (
    <Table testId="trade-book-price" loading={loading} empty={rows.length === 0}>
      <thead>
        <tr>
          {["Price", "T Lot", "T Freq", "B Lot", "S Lot", "B Freq", "S Freq", "Pre Lot", "Pre Freq", "Post Lot", "Post Freq"].map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.price} data-testid="trade-book-price-row">
            <td className={against(r.price, close)}>{r.price}</td>
            <td>{n(r.totalLot)}</td>
            <td>{n(r.totalFreq)}</td>
            <td className="kp-sd-up">{n(r.buyLot)}</td>
            <td className="kp-sd-down">{n(r.sellLot)}</td>
            <td className="kp-sd-up">{n(r.buyFreq)}</td>
            <td className="kp-sd-down">{n(r.sellFreq)}</td>
            <td>{n(r.preLot)}</td>
            <td>{n(r.preFreq)}</td>
            <td>{n(r.postLot)}</td>
            <td>{n(r.postFreq)}</td>
          </tr>
        ))}
      </tbody>
      {t && rows.length > 0 && (
        <tfoot>
          <tr data-testid="trade-book-price-total">
            <td>
              <b>TOTAL</b>
            </td>
            <td>{n(t.totalLot)}</td>
            <td>{n(t.totalFreq)}</td>
            <td className="kp-sd-up">{n(t.totalBuyLot)}</td>
            <td className="kp-sd-down">{n(t.totalSellLot)}</td>
            <td className="kp-sd-up">{n(t.totalBuyFreq)}</td>
            <td className="kp-sd-down">{n(t.totalSellFreq)}</td>
            <td>{n(t.totalPreLot)}</td>
            <td>{n(t.totalPreFreq)}</td>
            <td>{n(t.totalPostLot)}</td>
            <td>{n(t.totalPostFreq)}</td>
          </tr>
        </tfoot>
      )}
    </Table>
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

export function TradeBookByTimeView({ stockCode }: { stockCode: string }) {
  const book = useTradeBookStore((s) => s.time[stockCode]) as TradeBookByTime | undefined;
  const loading = useTradeBookFetch(stockCode, "by time", timeCached, fetchTime, 5);
  const rows = book?.rows ?? [];
  const t = book?.summary;
  return (
    <Table testId="trade-book-time" loading={loading} empty={rows.length === 0}>
      <thead>
        <tr>
          {["Time", "Buy Lot", "%Buy", "Chart", "%Sell", "Sell Lot", "Pre Lot", "Pre Freq", "Post Lot", "Post Freq"].map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.time} data-testid="trade-book-time-row">
            <td>{r.time}</td>
            <td className="kp-sd-up">{n(r.buyLot)}</td>
            <td>{percentText(r.buyPercentage)}</td>
            <td>
              <ShareBar buy={r.buyPercentage} sell={r.sellPercentage} />
            </td>
            <td>{percentText(r.sellPercentage)}</td>
            <td className="kp-sd-down">{n(r.sellLot)}</td>
            <td>{n(r.preLot)}</td>
            <td>{n(r.preFreq)}</td>
            <td>{n(r.postLot)}</td>
            <td>{n(r.postFreq)}</td>
          </tr>
        ))}
      </tbody>
      {t && rows.length > 0 && (
        <tfoot>
          <tr data-testid="trade-book-time-total">
            <td>
              <b>TOTAL</b>
            </td>
            <td className="kp-sd-up">{n(t.totalBuyLot)}</td>
            <td>{percentText(t.avgBuyPercentage)}</td>
            <td>
              <ShareBar buy={t.avgBuyPercentage} sell={t.avgSellPercentage} />
            </td>
            <td>{percentText(t.avgSellPercentage)}</td>
            <td className="kp-sd-down">{n(t.totalSellLot)}</td>
            <td>{n(t.totalPreLot)}</td>
            <td>{n(t.totalPreFreq)}</td>
            <td>{n(t.totalPostLot)}</td>
            <td>{n(t.totalPostFreq)}</td>
          </tr>
        </tfoot>
      )}
    </Table>
  );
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

// The trade book chart of one stock: the day's running buy and sell lots a minute with the price of
// each minute, or the net lots as bars; asked again at each minute while the market trades.
import { useLayoutEffect, useMemo, useRef, useState } from "react";

import { Chart } from "../../components/chart/chart";
import { LoadingSpinner } from "../../components/common/loading";
import { getFraksi, useFraksiStore } from "../../context/stores/fraksi_store";
import { bookStore } from "./order_book_store";
import {
  candles,
  chartMinutes,
  priceAxis,
  pricedMinutes,
  tradeBookChartOption,
  type PricedMinute,
} from "./trade_book_chart_rules";
import { useTradeBookStore } from "./trade_book_store";
import { useTradeBookFetch } from "./use_trade_book";
import "./quotes.css";
import { getIndexChartData, getTradeBookTypeChart } from "../../libraries/commands.generated";

/** The open and previous close of the stock: the normal book when it knows the close, else the expanded one. */
function dayPrices(stockCode: string): { open: number; close: number } {
  const normal = bookStore(false).getState().allStockOrderBook[stockCode];
  const book = normal?.close ? normal : bookStore(true).getState().allStockOrderBook[stockCode];
  return { open: book?.open ?? 0, close: book?.close ?? 0 };
}

/** The chart answer and the day's one-minute candles, joined, into the trade book store. */
export async function fetchTradeBookChart(stockCode: string, now = new Date()): Promise<void> {
  const from = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 9, 0, 0);
  const [answer, day] = await Promise.all([
    getTradeBookTypeChart<unknown>(stockCode, 1),
    getIndexChartData<unknown>(stockCode, "1", Math.floor(from.getTime() / 1000), Math.floor(now.getTime() / 1000)).catch((e: unknown) => {
      // Without candles every minute keeps the day's open.
      console.error(`Failed to fetch the candles of ${stockCode}:`, e);
      return [];
    }),
  ]);
  useTradeBookStore.getState().setChart(stockCode, pricedMinutes(chartMinutes(answer), candles(day), dayPrices(stockCode).open));
}

const chartCached = (stockCode: string) => !!useTradeBookStore.getState().chart[stockCode];

export function TradeBookChart({ stockCode }: { stockCode: string }) {
  const cached = useTradeBookStore((s) => s.chart[stockCode]) as PricedMinute[] | undefined;
  const bands = useFraksiStore((s) => s.fraksi);
  const [mode, setMode] = useState<"line" | "bar">("line");
  const loading = useTradeBookFetch(stockCode, "chart", chartCached, fetchTradeBookChart, 1);

  const points = useMemo(() => cached ?? [], [cached]);
  const prevClose = dayPrices(stockCode).close;
  const option = useMemo(() => {
    const axis = priceAxis(
      points.map((p) => p.price),
      (price, direction) => getFraksi(bands, stockCode, price, direction),
    );
    return tradeBookChartOption(points, mode, prevClose, axis);
  }, [points, mode, prevClose, bands, stockCode]);

  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => setWidth(box.current?.clientWidth ?? 0), []);

  return (
    <div className="kp-tb" data-testid="trade-book-chart" data-points={points.length}>
      <div ref={box} className="kp-tb-chart">
        {points.length > 0 && width > 0 && <Chart option={option} width={width} style={{ height: "100%" }} />}
        {loading && !cached && (
          <div className="kp-ob-hint">
            <LoadingSpinner size={28} />
          </div>
        )}
        {!loading && points.length === 0 && <div className="kp-ob-hint">Data not available</div>}
      </div>
      <div className="kp-tb-legend">
        <span className="kp-tb-key kp-tb-price">Price</span>
        <span className="kp-tb-key kp-tb-buy">{mode === "bar" ? "Net Buy" : "Buy"}</span>
        <span className="kp-tb-key kp-tb-sell">{mode === "bar" ? "Net Sell" : "Sell"}</span>
        <span className="kp-tb-modes">
          <button type="button" aria-label="Trend line" title="Trend line" aria-pressed={mode === "line"} className={mode === "line" ? "on" : ""} onClick={() => setMode("line")}>
            Line
          </button>
          <button type="button" aria-label="Bar chart" title="Bar chart" aria-pressed={mode === "bar"} className={mode === "bar" ? "on" : ""} onClick={() => setMode("bar")}>
            Bar
          </button>
        </span>
      </div>
    </div>
  );
}

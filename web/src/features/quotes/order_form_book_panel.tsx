// The order book an order form draws beside itself: the form picks the stock, so the header shows
// it without a search, the whole book stands (all levels), and a click on a price hands the price
// to the form instead of opening another one.
import { useId } from "react";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import type { SlotProps } from "../../components/widget/slot";
import { toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { changePercent, OrderBookView, useSelectedOrderbook } from "./order_book_view";

function Header({ stockCode }: { stockCode: string }) {
  const s = { last: useSelectedOrderbook(stockCode, true, (b) => b.last), close: useSelectedOrderbook(stockCode, true, (b) => b.close) };
  const change = s.last ? s.last - s.close : 0;
  return (
    <div className="kp-ob-header" data-testid="order-form-book-header">
      <b>{stockCode || "-"}</b>
      {stockCode && <NotationAccelerationWidget stockCode={stockCode} />}
      {stockCode && (
        <span className="kp-ob-price" style={{ color: getColorByDependency(s.last, s.close) }} data-testid="ob-last">
          <b>{s.last ? toThousandFormat(s.last) : "-"}</b> {change > 0 ? "+" : ""}
          {toThousandFormat(change)} ({changePercent(s.last, s.close).toFixed(2)}%)
        </span>
      )}
    </div>
  );
}

export default function OrderFormBookPanel({ stockCode, onPrice, widgetId }: SlotProps["order-book"]) {
  // The book listens under the drawing widget's id, so it lives while that widget is open.
  const own = `order-form-book${useId()}`;
  const listener = widgetId ?? own;
  return (
    <div className="kp-order-form-book" data-testid="order-form-book">
      <Header stockCode={stockCode} />
      <OrderBookView stockCode={stockCode} widgetId={listener} allfree onPriceClick={(data) => onPrice?.(data.ordPrice ?? 0)} />
    </div>
  );
}

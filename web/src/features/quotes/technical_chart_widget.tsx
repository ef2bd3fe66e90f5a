// Technical Chart: a stock's chart from the chart site; the symbol and interval the chart reports are
// kept on the widget, so it reopens on them.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { TechnicalChartView } from "./technical_chart_view";
import "./stock_detail.css";

/** The broker's own listed stock, shown until the chart reports another. */
const DEFAULT_STOCK_CODE = "BBCA";

export default function TechnicalChartWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? {}) as { symbol?: unknown; interval?: unknown };
  const symbol = typeof data.symbol === "string" && data.symbol ? data.symbol : DEFAULT_STOCK_CODE;
  const interval = typeof data.interval === "string" && data.interval ? data.interval : "D";
  return (
    <Widget id={record.id} title="Technical Chart" width={record.width || 885} height={record.height || 617} noMax>
      <TechnicalChartView
        stockCode={symbol}
        interval={interval}
        onSymbolChange={(s, i) => useWidgetStore.getState().updateItemData({ symbol: s, interval: i }, record.id)}
      />
    </Widget>
  );
}

// The Broker Summary widget: a stock's buying and selling brokers over a range, the stock chosen
// in its header; the stock and the filters are kept in the widget's item data.
import { useState } from "react";

import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { compactDate, parseCompactDate } from "../../libraries/last_market_date";
import { BrokerSummaryView, type SummaryFilters } from "./broker_summary_view";
import { savedCode, StockHeader } from "./stock_header";

interface SummaryItemData {
  stockCode?: unknown;
  isNet?: boolean;
  selectedCategory?: string;
  selectedTradeType?: string;
  dateRange?: { start?: string; end?: string };
}

export function savedFilters(data: SummaryItemData | null | undefined): Partial<SummaryFilters> {
  if (!data) return {};
  const out: Partial<SummaryFilters> = {};
  if (typeof data.isNet === "boolean") out.isNet = data.isNet;
  if (data.selectedCategory) out.category = data.selectedCategory;
  if (data.selectedTradeType) out.trade = data.selectedTradeType;
  const from = parseCompactDate(data.dateRange?.start);
  const to = parseCompactDate(data.dateRange?.end);
  if (from && to) Object.assign(out, { from, to });
  return out;
}

export default function BrokerSummaryWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? null) as SummaryItemData | null;
  const [stockCode, setStockCode] = useState(() => savedCode(data?.stockCode));
  const save = (code: string, f: SummaryFilters | null) => {
    const next: SummaryItemData = { ...data, stockCode: code };
    if (f && f.from && f.to) {
      Object.assign(next, { isNet: f.isNet, selectedCategory: f.category, selectedTradeType: f.trade, dateRange: { start: compactDate(f.from), end: compactDate(f.to) } });
    }
    if (JSON.stringify(next) !== JSON.stringify(data)) useWidgetStore.getState().updateItemData(next, record.id);
  };
  return (
    <Widget id={record.id} title="Broker Summary" width={record.width} height={record.height}>
      <div className="kp-brokers" style={{ position: "absolute", inset: 0 }}>
        <StockHeader
          stockCode={stockCode}
          onStock={(code) => {
            setStockCode(code);
            save(code, null);
          }}
        />
        <div style={{ flex: 1, position: "relative" }}>
          <BrokerSummaryView stockCode={stockCode} full={false} initial={savedFilters(data)} onFilters={(f) => save(stockCode, f)} />
        </div>
      </div>
    </Widget>
  );
}

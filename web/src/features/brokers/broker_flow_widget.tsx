// The Broker Flow widget: the flow view under its stock search; the stock and the range are kept
// in the widget's item data.
import { useState } from "react";

import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { compactDate, parseCompactDate } from "../../libraries/last_market_date";
import { BrokerFlowView } from "./broker_flow_view";
import { savedCode, StockHeader } from "./stock_header";

interface FlowItemData {
  selectedStockCode?: unknown;
  selectedDate?: { from?: string; to?: string };
}

export default function BrokerFlowWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? null) as FlowItemData | null;
  const [stockCode, setStockCode] = useState(() => savedCode(data?.selectedStockCode));
  const [initialRange] = useState(() => {
    const from = parseCompactDate(data?.selectedDate?.from);
    const to = parseCompactDate(data?.selectedDate?.to);
    return from && to ? { from, to } : null;
  });
  const save = (fields: FlowItemData) => {
    const next = { ...data, ...fields };
    if (JSON.stringify(next) !== JSON.stringify(data)) useWidgetStore.getState().updateItemData(next, record.id);
  };
  return (
    <Widget id={record.id} title="Broker Flow" width={record.width} height={record.height}>
      <div className="kp-brokers">
        <StockHeader
          stockCode={stockCode}
          onStock={(code) => {
            setStockCode(code);
            save({ selectedStockCode: code });
          }}
        />
        <div style={{ flex: 1, position: "relative" }}>
          <BrokerFlowView
            stockCode={stockCode}
            initialRange={initialRange}
            onRange={(r) => save({ selectedStockCode: stockCode, selectedDate: { from: compactDate(r.from), to: compactDate(r.to) } })}
          />
        </div>
      </div>
    </Widget>
  );
}

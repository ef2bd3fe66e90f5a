// Debug Order Book Subscription: which widgets listen to which stocks' order books, in the basic
// and the expanded store, and which stocks' order-book streams are open.
import { useMemo } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useOrderbookExpandedStore, useOrderbookStore, type Listened } from "./order_book_store";

interface UseRow {
  widgetId: string;
  stockCode: string;
  type: "basic" | "expanded";
}

const USE_COLUMNS: ColumnDef<UseRow>[] = [
  { accessorKey: "widgetId", header: "Widget Id", size: 160, enableColumnFilter: true },
  { accessorKey: "stockCode", header: "Stock Code", size: 100, enableColumnFilter: true },
  { accessorKey: "type", header: "Type", size: 90, enableColumnFilter: true },
];

const SUBSCRIPTION_COLUMNS: ColumnDef<Omit<UseRow, "widgetId">>[] = [
  { accessorKey: "stockCode", header: "Stock Code", size: 180 },
  { accessorKey: "type", header: "Type", size: 150 },
];

/** The listening pairs of both stores, by widget id, and the stocks each store streams. */
export function debugRows(basic: readonly Listened[], expanded: readonly Listened[]) {
  const uses: UseRow[] = [
    ...basic.map((l) => ({ ...l, type: "basic" as const })),
    ...expanded.map((l) => ({ ...l, type: "expanded" as const })),
  ].sort((a, b) => a.widgetId.localeCompare(b.widgetId));
  const codes = (list: readonly Listened[], type: UseRow["type"]) => [...new Set(list.map((l) => l.stockCode))].sort().map((stockCode) => ({ stockCode, type }));
  return { uses, subscriptions: [...codes(basic, "basic"), ...codes(expanded, "expanded")] };
}

export default function DebugOrderBookWidget({ record }: WidgetComponentProps) {
  const basic = useOrderbookStore((s) => s.listened);
  const expanded = useOrderbookExpandedStore((s) => s.listened);
  const { uses, subscriptions } = useMemo(() => debugRows(basic, expanded), [basic, expanded]);
  return (
    <Widget id={record.id} title="Debug Order Book Subscription" width={380} height={record.height} noResize>
      <div style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", fontSize: 12 }} data-testid="debug-order-book">
        <div style={{ padding: "4px 6px", fontWeight: 600 }}>Orderbook Websocket use</div>
        <div style={{ flex: 1, minHeight: 0, position: "relative" }}>
          <Table columns={USE_COLUMNS} data={uses} rowHeight={22} emptyText="No Data" />
        </div>
        <div style={{ padding: "4px 6px", fontWeight: 600 }}>Orderbook Subscription</div>
        <div style={{ flex: 1, minHeight: 0, position: "relative" }}>
          <Table columns={SUBSCRIPTION_COLUMNS} data={subscriptions} rowHeight={22} emptyText="No Data" />
        </div>
      </div>
    </Widget>
  );
}

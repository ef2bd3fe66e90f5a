// The ladder's bottom tabs: today's orders of the stock, and the account's portfolio (another
// feature's panel; a stock code clicked there becomes the ladder's stock), hidden or shown.
import { useState } from "react";

import type { ColumnDef } from "../../components/data/table";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Slot } from "../../components/widget/slot";
import { track } from "../../libraries/analytics/analytics";
import { formatDate } from "../../components/pickers/date_rules";
import { money, SideCell, StatusCell } from "./order_cells";
import type { OrderRow } from "./order_rows";
import { ListTable } from "./order_tables";

export type BottomTab = "Order_List" | "Portfolio";

type Row = OrderRow & { lots: number; remainLots: number; doneLots: number; orderValue: number; doneValue: number };

const COLUMNS: ColumnDef<Row>[] = [
  { accessorKey: "relTime", header: "Time", size: 80, cell: ({ value }) => (Number(value) > 0 ? formatDate(new Date(Number(value) * 1000), "dd/MM/yyyy") : "-") },
  { accessorKey: "stockcode", header: "Code", size: 60 },
  { accessorKey: "ostatus", header: "Status", size: 90, cell: ({ row }) => <StatusCell code={row.ostatus} remark={row.remark} /> },
  { accessorKey: "buySell", header: "Order", size: 50, cell: ({ value }) => <SideCell side={value} /> },
  { accessorKey: "ordPrice", header: "Price", size: 60, cell: ({ value }) => money(value, true) },
  { accessorKey: "lots", header: "Lot", size: 50, cell: ({ value }) => money(value) },
  { accessorKey: "remainLots", header: "Remain", size: 60, cell: ({ value }) => money(value) },
  { accessorKey: "doneLots", header: "Done", size: 50, cell: ({ value }) => money(value) },
  { accessorKey: "avgPrice", header: "Match Price", size: 80, cell: ({ value }) => money(value) },
  { accessorKey: "orderValue", header: "Order Value", size: 100, cell: ({ value }) => money(value) },
  { accessorKey: "doneValue", header: "Done Value", size: 100, cell: ({ value }) => money(value) },
];

/** Rows in shares as the table shows them, in lots and values. */
export const fastListRows = (rows: readonly OrderRow[]): Row[] =>
  rows.map((r) => {
    const ordered = Number(r.ordQty) || 0;
    const matched = Number(r.matchQty) || 0;
    return {
      ...r,
      lots: ordered / 100,
      remainLots: Math.abs(ordered - matched) / 100,
      doneLots: matched / 100,
      orderValue: ordered * Number(r.ordPrice || 0),
      doneValue: matched * Number(r.avgPrice || 0),
    };
  });

export function FastOrderList({ rows, id }: { rows: readonly OrderRow[]; id: string }) {
  return <ListTable id={id} columns={COLUMNS} rows={fastListRows(rows)} rowId="ordId" loading={false} error={null} pinned={[]} sortBy="relTime" />;
}

export function FastOrderBottomTabs(props: {
  widgetId: string;
  account: string;
  stock: string;
  rows: readonly OrderRow[];
  shown: boolean;
  onShown(shown: boolean): void;
  onStock(code: string): void;
  onTab(tab: BottomTab): void;
}) {
  const [tab, setTab] = useState<BottomTab>("Order_List");
  const pick = (t: BottomTab) => {
    setTab(t);
    props.onTab(t);
    track("fast_order_bottom_tab_switched", { Tab: t, "Stock Symbol": props.stock });
  };
  return (
    <div className={`kp-fast-bottom${props.shown ? "" : " kp-hidden-body"}`} data-testid="fast-bottom">
      <div className="kp-orders-tabs" role="tablist">
        <TabCustom_default selected={tab === "Order_List"} onClick={() => pick("Order_List")}>
          Order List
        </TabCustom_default>
        <TabCustom_default selected={tab === "Portfolio"} onClick={() => pick("Portfolio")}>
          Portfolio
        </TabCustom_default>
        <button type="button" className="kp-fast-hide" onClick={() => props.onShown(!props.shown)}>
          {props.shown ? "Hide" : "Show"}
        </button>
      </div>
      {props.shown && (
        <div className="kp-fast-bottom-body">
          {tab === "Order_List" ? (
            <FastOrderList id={`${props.widgetId}-orders`} rows={props.rows} />
          ) : (
            <Slot name="portfolio-list" accountCode={props.account} onStock={props.onStock} />
          )}
        </div>
      )}
    </div>
  );
}

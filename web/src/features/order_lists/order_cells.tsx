// Cells and columns the order tables share: side, status with the reject reason, money masked until
// the PIN, and the basic order columns that the order list, withdraw and amend tables show.
import type { ReactNode } from "react";

import { Icon } from "../../components/common/icons";
import { Tooltip } from "../../components/common/overlays";
import { PickList } from "../../components/forms/pick_list";
import type { ColumnDef } from "../../components/data/table";
import { Masked } from "../../components/widget/pin_lock";
import { formatAsThousand } from "../../libraries/format";
import { orderStatusLabel } from "../../libraries/order_status";
import { dateTimeText, orderFigures, sideText, validityText, type OrderRow } from "./order_rows";
import "./order_lists.css";

export function SideCell({ side }: { side: unknown }) {
  const text = sideText(side);
  return <span className={text === "BUY" ? "kp-side-buy" : "kp-side-sell"}>{text}</span>;
}

export function StatusCell({ code, remark, label = orderStatusLabel(code) }: { code: unknown; remark?: unknown; label?: string }) {
  return (
    <span className="kp-order-status">
      {label}
      {code === "R" && (
        <Tooltip content={String(remark || "-")}>
          <span data-testid="reject-remark" aria-label="Reject reason">
            <Icon name="info" size={12} />
          </span>
        </Tooltip>
      )}
    </span>
  );
}

/** A number in thousand format, masked until the PIN; blank for 0 when `blankZero`. */
export function money(value: unknown, blankZero = false): ReactNode {
  const n = Number(value ?? 0);
  if (blankZero && !n) return "";
  return <Masked>{formatAsThousand(Number.isFinite(n) ? Math.round(n) : 0)}</Masked>;
}

export type ShownOrder = OrderRow & { remain: number; orderValue: number; done: number };

export const shownOrder = (row: OrderRow, market = false): ShownOrder => ({ ...row, ...orderFigures(row, market) });

/** The basic order columns after the action column, by accessor. */
export function orderColumns(options: { market?: boolean } = {}): ColumnDef<ShownOrder>[] {
  const cols: ColumnDef<ShownOrder>[] = [
    { accessorKey: "stockcode", header: "Code", size: 85, enableColumnFilter: true, cell: ({ value }) => <b>{String(value)}</b> },
    { accessorKey: "buySell", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
  ];
  if (options.market) {
    cols.push({
      id: "mode",
      header: "Mode",
      size: 60,
      cell: ({ row }) => {
        const fak = row.ordId.split("-")[0] === "MA";
        return <span className={fak ? "kp-mode-fak" : "kp-mode-fok"}>{fak ? "FAK" : "FOK"}</span>;
      },
    });
  }
  cols.push(
    {
      accessorKey: "ostatus",
      header: "Status",
      size: 100,
      enableColumnFilter: true,
      formatFilterDropdown: orderStatusLabel,
      cell: ({ row }) => <StatusCell code={row.ostatus} remark={row.remark} />,
    },
    { accessorKey: "ordPrice", header: "Price", size: 60, cell: ({ value }) => money(value, true) },
    { accessorKey: "ordQty", header: "Lot", size: 60, cell: ({ value }) => money(value, true) },
    { accessorKey: "remain", header: "Remain", size: 60, cell: ({ value }) => money(value) },
    { accessorKey: "matchQty", header: "Done", size: 60, cell: ({ value }) => money(value) },
    { accessorKey: "avgPrice", header: "Match Price", size: 100, cell: ({ value }) => money(value) },
    { accessorKey: "orderValue", header: "Order Value", size: 130, cell: ({ value }) => money(value) },
    { accessorKey: "done", header: "Done Value", size: 130, cell: ({ value }) => money(value) },
    { accessorKey: "orderPeriod", header: "Validity", size: 120, cell: ({ row }) => validityText(row) },
    { accessorKey: "exchordid", header: "Order ID", size: 140, cell: ({ value }) => (!value || value === "null" ? "-" : String(value)) },
    { accessorKey: "relTime", header: "Time", size: 140, cell: ({ value }) => dateTimeText(Number(value)) },
  );
  return cols;
}

/** The side select of the withdraw bars: all, buy or sell orders. */
export const SIDE_FILTERS = [
  { value: "A", label: "All Order" },
  { value: "B", label: "Buy Order" },
  { value: "S", label: "Sell Order" },
] as const;

export function SideFilter({ value, onChange }: { value: string; onChange(value: string): void }) {
  return (
    <PickList label="Order side" className="kp-side-filter" value={value} options={SIDE_FILTERS} onChange={onChange} />
  );
}

export const ofSide = <R extends { buySell: string }>(rows: readonly R[], side: string) => (side === "A" ? [...rows] : rows.filter((r) => r.buySell === side));

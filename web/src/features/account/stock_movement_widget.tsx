// Stock Movement: the shares that came into and left the account over a period, with the balance
// after each.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useAuthStore } from "../../context/auth/auth_store";
import { decodeClaims } from "../../context/auth/user_info";
import { toThousandFormat } from "../../libraries/format";
import { shownDate } from "./rdn_history_widget";
import { addDays, exchangeToday, isoDay } from "../../libraries/exchange_day";
import { getStockMovement } from "../../libraries/commands.generated";

export interface MovementRow {
  entryDate: string;
  stockCode: string;
  clientID: string;
  description: string;
  inOut: "IN" | "OUT";
  stockBalance: number;
  stockVolume: number;
  stockPrice: number;
  stockAmount: number;
}

const num = (v: unknown) => {
  const n = typeof v === "number" ? v : Number(String(v ?? "").replace(/,/g, ""));
  return Number.isFinite(n) ? n : 0;
};

/** The answer's positional rows as movements; what is not a row is left out. */
export function movementRows(answer: unknown): MovementRow[] {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return [];
  return data
    .filter((r): r is unknown[] => Array.isArray(r))
    .map((r) => ({
      entryDate: String(r[1] ?? ""),
      stockCode: String(r[2] ?? ""),
      clientID: String(r[3] ?? ""),
      description: String(r[4] ?? ""),
      inOut: r[5] === "I" ? "IN" : "OUT",
      stockBalance: num(r[6]),
      stockVolume: num(r[7]),
      stockPrice: num(r[8]),
      stockAmount: num(r[9]),
    }));
}


export default function StockMovementWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const [range, setRange] = useState(() => {
    const now = exchangeToday();
    return { from: isoDay(new Date(now.getFullYear(), now.getMonth() - 2, now.getDate() - 1)), to: isoDay(addDays(now, -1)) };
  });
  const [rows, setRows] = useState<MovementRow[]>([]);
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let live = true;
    let userid = "";
    try {
      userid = decodeClaims(useAuthStore.getState().userAccessToken).preferred_username ?? "";
    } catch {
      // Not signed in: the service refuses the request.
    }
    setLoading(true);
    getStockMovement(userid, crypto.randomUUID(), "0", account, range.from, range.to).then(
      (a) => live && (setRows(movementRows(a)), setLoading(false)),
      (e: unknown) => {
        console.error(e);
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [account, range.from, range.to]);

  const columns = useMemo<ColumnDef<MovementRow>[]>(
    () => [
      { accessorKey: "entryDate", header: "Date", size: 90, enableSorting: true, cell: ({ row }) => shownDate(row.entryDate) },
      { accessorKey: "stockCode", header: "Code", size: 70, enableSorting: true, enableColumnFilter: true, cell: ({ row }) => <b>{row.stockCode}</b> },
      {
        accessorKey: "inOut",
        header: "IN/OUT",
        size: 70,
        enableColumnFilter: true,
        filterSelect: true,
        cell: ({ row }) => <span style={{ color: row.inOut === "IN" ? "#00A807" : "#E0342B" }}>{row.inOut}</span>,
      },
      { accessorKey: "stockBalance", header: "Stock Balance", size: 110, enableSorting: true, cell: ({ row }) => toThousandFormat(row.stockBalance) },
      { accessorKey: "stockPrice", header: "Price", size: 100, enableSorting: true, cell: ({ row }) => toThousandFormat(row.stockPrice) },
      { accessorKey: "stockVolume", header: "Stock Volume", size: 110, enableSorting: true, cell: ({ row }) => toThousandFormat(row.stockVolume) },
      { accessorKey: "stockAmount", header: "Amount", size: 150, enableSorting: true, cell: ({ row }) => toThousandFormat(row.stockAmount) },
    ],
    [],
  );
  const today = isoDay(exchangeToday());
  const filter = (
    <span style={{ fontSize: 11, display: "flex", gap: 4, alignItems: "center" }}>
      <input type="date" aria-label="From" value={range.from} max={range.to} onChange={(e) => e.target.value && setRange({ ...range, from: e.target.value })} />
      –
      <input type="date" aria-label="To" value={range.to} min={range.from} max={today} onChange={(e) => e.target.value && setRange({ ...range, to: e.target.value })} />
    </span>
  );
  return (
    <Widget id={record.id} title="Stock Movement" width={record.width} height={record.height} minHeight={350} customHeaderRight={filter}>
      <div data-testid="stock-movement" style={{ height: "100%", padding: 8, fontSize: 12 }}>
        <Table
          tableId="stk-stock-movement"
          columns={columns}
          data={rows}
          rowHeight={22}
          isLoading={loading}
          emptyText="Belum ada riwayat pergerakan saham (Masuk/Keluar) di akun ini"
          zebraLayout
        />
      </div>
    </Widget>
  );
}

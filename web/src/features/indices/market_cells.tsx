// Cells of the stock tables of this feature: code with logo and badges, and numbers coloured as
// the page colours prices.
import type { ReactNode } from "react";

import { NotationAccelerationWithoutFetchWidget } from "../../components/badges/stock_badges";
import type { ColumnDef } from "../../components/data/table";
import { StockIcon } from "../../components/pickers/stock_display";
import { formatAsThousand, formatNumber, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import type { StockSummaryRow } from "../../context/stores/stock_summary";

const coloured = (text: ReactNode, colour: string) => <span style={{ color: colour }}>{text}</span>;

const byPrev = (key: keyof StockSummaryRow): ColumnDef<StockSummaryRow> => ({
  accessorKey: key,
  size: 60,
  enableSorting: true,
  cell: ({ row }) => coloured(toThousandFormat(row[key] as number), getColorByDependency(row[key] as number, row.prev)),
});

const byChange = (key: "val" | "vol" | "freq", size: number, text: (n: number) => string): ColumnDef<StockSummaryRow> => ({
  accessorKey: key,
  size,
  enableSorting: true,
  cell: ({ row }) => coloured(text(row[key]), getColorByDependency(row.change, 0)),
});

/** The columns of a day's stock table, from the code to the market capitalisation. */
export function stockDayColumns(): ColumnDef<StockSummaryRow>[] {
  return [
    {
      accessorKey: "stockCode",
      header: "Code",
      size: 150,
      enableSorting: true,
      enableColumnFilter: true,
      cell: ({ row }) => (
        <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }} data-code={row.stockCode}>
          <StockIcon stockCode={row.stockCode} />
          <b>{row.stockCode}</b>
          <NotationAccelerationWithoutFetchWidget stockCode={row.stockCode} notation={row.notationCode} isAccellrt={row.isAccellrt} />
        </span>
      ),
    },
    { accessorKey: "companyName", header: "Company Name", size: 200, enableSorting: true, enableColumnFilter: true },
    { ...byPrev("last"), header: "Last" },
    {
      accessorKey: "change",
      header: "Chg",
      size: 60,
      enableSorting: true,
      cell: ({ row }) => coloured(numberWithPlusOrMinusThousandFormat(row.change), getColorByDependency(row.change, 0)),
    },
    {
      accessorKey: "changePercent",
      header: "%Chg",
      size: 60,
      enableSorting: true,
      cell: ({ row }) => coloured(`${numberWithPlusOrMinusThousandFormat(row.changePercent, undefined, true, 2)}%`, getColorByDependency(row.changePercent, 0)),
    },
    { ...byPrev("open"), header: "Open" },
    { ...byPrev("high"), header: "High" },
    { ...byPrev("low"), header: "Low" },
    { accessorKey: "prev", header: "Prev", size: 60, enableSorting: true, cell: ({ row }) => toThousandFormat(row.prev) },
    { ...byChange("val", 70, (n) => formatNumber(n)), header: "Val" },
    { ...byChange("vol", 60, (n) => formatNumber(n)), header: "Vol" },
    { ...byChange("freq", 70, (n) => formatAsThousand(n) || "0"), header: "Freq" },
    { accessorKey: "marketCap", header: "Mkt. Cap", size: 70, enableSorting: true, cell: ({ row }) => formatNumber(row.marketCap) },
  ];
}

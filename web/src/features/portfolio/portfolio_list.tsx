// The positions of one account as a table: lots, average and last price, change, unrealised gain
// or loss and value, with totals; selection for a market sell, and buy and sell shortcuts.
import { useMemo, type ReactNode } from "react";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { Table, type ColumnDef } from "../../components/data/table";
import { StockIcon } from "../../components/pickers/stock_display";
import type { PositionRow } from "../../context/stores/stock_position_store";
import { COLOR_PALETTE, getColorByDependency } from "../../libraries/helpers";
import { numbeWithPercentage, numberWithPlusOrMinus, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";

const WHITE = COLOR_PALETTE[3];

/** White without a price, else the change's colour against 0. */
export const lastPriceColour = (r: PositionRow) => (r.reffPrice === 0 ? WHITE : getColorByDependency(r.latestPrice?.change ?? 0, 0));
/** White without an average price, else the last price's colour against it. */
export const avgPriceColour = (r: PositionRow) => (r.avgPrice === 0 ? WHITE : getColorByDependency(r.reffPrice, r.avgPrice));
const signColour = (n: number) => getColorByDependency(n, 0, { compareWithZero: true });

const finite = (n: number) => (Number.isFinite(n) ? n : 0);
export const sumOf = (rows: PositionRow[], pick: (r: PositionRow) => number) => rows.reduce((s, r) => s + finite(pick(r)), 0);
/** Σ uglv / Σ buy_value × 100, 0 without a buy value. */
export function totalGainPct(rows: PositionRow[]): number {
  const buy = sumOf(rows, (r) => r.buy_value);
  return buy === 0 ? 0 : (sumOf(rows, (r) => r.uglv) / buy) * 100;
}

export const truncated2 = (n: number) => Math.trunc(n * 100) / 100;

export interface PortfolioListProps {
  rows: PositionRow[];
  locked: boolean;
  selecting?: boolean;
  selected?: string[];
  /** Given a change of the selection as it stands when it is applied: a row is drawn again only
   *  when its own content changes, so its box cannot know what the other boxes chose since. */
  onSelectedChange?(change: (codes: string[]) => string[]): void;
  /** Without them the list has no Action column. */
  onBuy?(code: string): void;
  onSell?(code: string): void;
  /** A click on a stock code. */
  onStock?(code: string, reffPrice: number): void;
  /** Columns left out by id ("eqMkt", "ACTION"...). */
  hideColumns?: string[];
  hideFooter?: boolean;
  rowHeight?: number;
  tableId?: string;
}

const NO_CODES: string[] = [];
const ignore = () => {};

const masked = (locked: boolean, stars: string, text: ReactNode) => (locked ? stars : text);

export function PortfolioList({
  rows,
  locked,
  selecting = false,
  selected = NO_CODES,
  onSelectedChange = ignore,
  onBuy,
  onSell,
  onStock,
  hideColumns = NO_CODES,
  hideFooter = false,
  rowHeight = 24,
  tableId = "stk-portfolio-list",
}: PortfolioListProps) {
  const sellable = useMemo(() => rows.filter((r) => r.sellQty > 0).map((r) => r.instrCode), [rows]);
  // Sizes without the cells' padding (4 px a side): with it the columns fill the widget's default
  // width, room for a scroll bar left, so "Action" is not cut off.
  const columns = useMemo<ColumnDef<PositionRow>[]>(() => {
    const all = selecting && sellable.length > 0 && sellable.every((c) => selected.includes(c));
    const list: Array<ColumnDef<PositionRow> | false | undefined> = [
      {
        id: "no",
        header: selecting ? (
          <input
            type="checkbox"
            aria-label="Select all"
            checked={all}
            onChange={(e) => {
              const on = e.target.checked;
              onSelectedChange(() => (on ? sellable : []));
            }}
          />
        ) : (
          "No"
        ),
        headerText: "No",
        size: 24,
        cell: ({ row, rowIndex }) =>
          selecting ? (
            <input
              type="checkbox"
              aria-label={`Select ${row.instrCode}`}
              disabled={row.sellQty <= 0}
              checked={selected.includes(row.instrCode)}
              onChange={(e) => {
                const on = e.target.checked;
                onSelectedChange((codes) => (on ? [...codes.filter((c) => c !== row.instrCode), row.instrCode] : codes.filter((c) => c !== row.instrCode)));
              }}
            />
          ) : (
            rowIndex + 1
          ),
      },
      {
        accessorKey: "instrCode",
        header: "Code",
        size: 92,
        enableSorting: true,
        cell: ({ row }) => (
          <span className="kp-pf-code-cell">
            <StockIcon stockCode={row.instrCode} />
            {onStock ? (
              <button type="button" className="kp-pf-code" onClick={() => onStock(row.instrCode, row.reffPrice)}>
                {row.instrCode}
              </button>
            ) : (
              <b>{row.instrCode}</b>
            )}
            <NotationAccelerationWidget stockCode={row.instrCode} isCompact hideMargin hidePA hideSyariah />
          </span>
        ),
      },
      { accessorKey: "instrQty", header: "Lot", size: 40, enableSorting: true, cell: ({ row }) => masked(locked, "****", toThousandFormat(row.instrQty / 100)) },
      {
        accessorKey: "avgPrice",
        header: "Avg. Price",
        size: 68,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: avgPriceColour(row) }}>{masked(locked, "*****", toThousandFormat(truncated2(row.avgPrice), undefined, true))}</span>,
      },
      {
        accessorKey: "reffPrice",
        header: "Last Price",
        size: 58,
        enableSorting: true,
        useHighlight: true,
        cell: ({ row }) => <span style={{ color: lastPriceColour(row) }}>{toThousandFormat(row.reffPrice)}</span>,
      },
      {
        accessorKey: "latestPrice.changepct",
        header: "Change",
        size: 96,
        enableSorting: true,
        cell: ({ row }) => (
          <span style={{ color: lastPriceColour(row) }}>
            {numberWithPlusOrMinus(row.latestPrice?.change ?? 0, 0)} ({numbeWithPercentage(row.latestPrice?.changepct ?? 0, true, true, true)})
          </span>
        ),
        footer: () => <b>TOTAL</b>,
      },
      {
        accessorKey: "uglv",
        header: "Unreal. G/L",
        size: 80,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: signColour(row.uglv) }}>{masked(locked, "********", numberWithPlusOrMinusThousandFormat(Math.round(row.uglv)))}</span>,
        footer: (shown) => {
          const sum = sumOf(shown, (r) => r.uglv);
          return <span style={{ color: signColour(sum) }}>{masked(locked, "********", numberWithPlusOrMinusThousandFormat(Math.round(sum)))}</span>;
        },
      },
      {
        accessorKey: "glpct",
        header: "% G/L",
        size: 58,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: signColour(row.glpct) }}>{masked(locked, "****", numbeWithPercentage(finite(row.glpct), true, true, true))}</span>,
        footer: (shown) => {
          const pct = totalGainPct(shown);
          return <span style={{ color: signColour(pct) }}>{masked(locked, "****", numbeWithPercentage(pct, true, true, true))}</span>;
        },
      },
      {
        accessorKey: "eqMkt",
        header: "Value",
        size: 84,
        enableSorting: true,
        cell: ({ row }) => masked(locked, "********", toThousandFormat(Math.round(row.eqMkt))),
        footer: (shown) => masked(locked, "********", toThousandFormat(Math.round(sumOf(shown, (r) => r.eqMkt)))),
      },
      onBuy && onSell && {
        id: "ACTION",
        header: "Action",
        size: 48,
        cell: ({ row }) => {
          const off = selected.includes(row.instrCode);
          return (
            <span style={{ display: "flex", gap: 4 }}>
              <button type="button" className="kp-pf-buy" disabled={off} aria-label={`Buy ${row.instrCode}`} onClick={() => onBuy(row.instrCode)}>
                B
              </button>
              <button type="button" className="kp-pf-sell" disabled={off} aria-label={`Sell ${row.instrCode}`} onClick={() => onSell(row.instrCode)}>
                S
              </button>
            </span>
          );
        },
      },
    ];
    return list.filter((c): c is ColumnDef<PositionRow> => !!c && !hideColumns.includes(c.id ?? c.accessorKey ?? ""));
  }, [locked, selecting, selected, sellable, onSelectedChange, onBuy, onSell, onStock, hideColumns]);
  return (
    <Table tableId={tableId} columns={columns} data={rows} rowId="instrCode" rowHeight={rowHeight} useFooter={!hideFooter} emptyText="No Portfolio List" zebraLayout />
  );
}

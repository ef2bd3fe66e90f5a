// Watchlist: the catalogue's funds that stand in the fund watchlist, with a fund picker that adds
// one and a confirmed removal of them all.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import type { SortingState } from "../../context/stores/table_state_store";
import { FundSearchPicker, figureColumns, nameColumn, typeColumn } from "./fund_parts";
import { inWatchlist, useMutualFundStore, useMutualFundWatchlistStore, type Fund } from "./fund_store";

const ID = "mtl-favorite";

export default function FundWatchlistWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const items = useMutualFundWatchlistStore((s) => s.watchlistInst);
  const [sorting, setSorting] = useState<SortingState>([]);
  const [adding, setAdding] = useState(false);
  const [confirming, setConfirming] = useState<"ask" | "busy" | "done" | null>(null);
  useEffect(() => {
    void useMutualFundWatchlistStore.getState().reload();
  }, []);
  const rows = useMemo(() => funds.filter((f) => inWatchlist(items, f.id)), [funds, items]);
  const columns = useMemo<ColumnDef<Fund>[]>(
    () => [
      {
        id: "action",
        header: "Action",
        size: 80,
        enableSorting: false,
        cell: ({ row }) => (
          <span className="kp-fund-actions">
            <button
              type="button"
              className="kp-fund-mini buy"
              aria-label={`Buy ${String(row.id)}`}
              onClick={() => setTimeout(() => updateActiveWidget({ id: "mtl-buy-order", data: { product: String(row.id) }, replace: true, origin: ID }), 50)}
            >
              B
            </button>
            <button
              type="button"
              className="kp-fund-mini remove"
              aria-label={`Remove ${String(row.id)} from watchlist`}
              onClick={() => void useMutualFundWatchlistStore.getState().remove(String(row.id))}
            >
              ×
            </button>
          </span>
        ),
      },
      nameColumn(ID, 300),
      typeColumn(),
      ...figureColumns(),
    ],
    [],
  );
  const removeAll = async () => {
    setConfirming("busy");
    await useMutualFundWatchlistStore.getState().removeAll();
    setConfirming("done");
  };
  return (
    <Widget
      id={record.id}
      title="Watchlist"
      width={record.width}
      height={record.height}
      minWidth={500}
      minHeight={250}
      customHeaderLeft={
        <span className="kp-fund-actions">
          <button type="button" className="kp-fund-button green" onClick={() => setAdding((a) => !a)}>
            + Add Fund
          </button>
          <button type="button" className="kp-fund-button red" disabled={items.length === 0} onClick={() => setConfirming("ask")}>
            Remove All
          </button>
        </span>
      }
    >
      <div className="kp-funds" data-testid="fund-watchlist" data-count={rows.length}>
        {adding && (
          <div className="kp-funds-toolbar">
            <FundSearchPicker
              label="Mutual Fund Name"
              placeholder="Mutual Fund Name"
              funds={funds.filter((f) => !inWatchlist(items, f.id))}
              onChange={(code) => {
                if (code) void useMutualFundWatchlistStore.getState().add(code);
              }}
            />
          </div>
        )}
        {confirming && (
          <div className="kp-fund-card" role="dialog" aria-label="Remove All Funds">
            <h3>Remove All Funds</h3>
            {confirming === "done" ? (
              <>
                <p>All funds in your fovorite has been removed.</p>
                <button type="button" className="kp-fund-button" onClick={() => setConfirming(null)}>
                  OK
                </button>
              </>
            ) : (
              <>
                <p>Are you sure to remove all funds in your watchlist?</p>
                <span className="kp-fund-actions">
                  <button type="button" className="kp-fund-button" onClick={() => setConfirming(null)}>
                    No
                  </button>
                  <button type="button" className="kp-fund-button red" disabled={confirming === "busy"} onClick={() => void removeAll()}>
                    {confirming === "busy" ? "Loading" : "Yes"}
                  </button>
                </span>
              </>
            )}
          </div>
        )}
        <div className="kp-funds-grow">
          <Table
            tableId="mtl-favorite-table"
            columns={columns}
            data={rows}
            rowId="id"
            sorting={sorting}
            setSorting={setSorting}
            columnPinning={{ left: ["action", "shortname", "typeDesc"] }}
            emptyText="Empty Data"
          />
        </div>
      </div>
    </Widget>
  );
}

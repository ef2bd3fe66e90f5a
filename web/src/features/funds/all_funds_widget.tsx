// All Mutual Funds: the catalogue with its pinned columns, each fund's buy and watchlist buttons,
// and the compare mode: three slots filled by ticks or by the pickers below the table, then the
// chosen funds' rows over their NAV lines.
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useWidgetStore } from "../../context/workspace/widget_store";
import type { SortingState } from "../../context/stores/table_state_store";
import { FundSearchPicker, NavChart, figureColumns, managerColumns, nameColumn, openProductDetail, typeColumn } from "./fund_parts";
import { inWatchlist, useMutualFundStore, useMutualFundWatchlistStore, type Fund } from "./fund_store";

const ID = "mtl-all-mutual-funds";
const PINNED = ["action", "id", "shortname", "miShortName", "miName", "typeDesc"];

type Slot = string | undefined;

interface CatalogueData {
  isCompareShow?: boolean;
  isComparing?: boolean;
  selectedFundToCompare?: Slot[];
}

/** The slots after a tick: the fund into the first empty slot; none when three already hold funds. */
export function tickInto(slots: readonly Slot[], code: string): Slot[] | null {
  const filled = slots.filter(Boolean).length;
  if (filled >= 3) return null;
  const next = [...slots];
  while (next.length < 3) next.push(undefined);
  next[next.indexOf(undefined)] = code;
  return next;
}

/** The slots after choosing in picker k; none when the fund already stands in another slot. */
export function chooseInto(slots: readonly Slot[], k: number, code: Slot): Slot[] | null {
  if (code && slots.some((s, i) => s === code && i !== k)) return null;
  const next = [...slots];
  while (next.length < 3) next.push(undefined);
  next[k] = code;
  return next;
}

export default function AllFundsWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const watchlist = useMutualFundWatchlistStore((s) => s.watchlistInst);
  const saved = (record.item_data ?? {}) as CatalogueData;
  const [comparing, setComparing] = useState(!!saved.isComparing);
  const [showing, setShowing] = useState(!!saved.isCompareShow);
  const [slots, setSlots] = useState<Slot[]>(saved.selectedFundToCompare ?? []);
  const [sorting, setSorting] = useState<SortingState>([]);
  const [tableView, setTableView] = useState(false);

  useEffect(() => {
    void useMutualFundWatchlistStore.getState().reload();
  }, []);
  useEffect(() => {
    useWidgetStore.getState().updateWidget(record.id, {
      item_data: { isCompareShow: showing, isComparing: comparing, selectedFundToCompare: slots },
    });
  }, [record.id, showing, comparing, slots]);

  const chosen = slots.filter((s): s is string => !!s);
  const tick = (code: string, on: boolean) => {
    if (on) {
      const next = tickInto(slots, code);
      if (!next) {
        toast.error("Can only choose 3 products!");
        return;
      }
      setSlots(next);
    } else {
      setSlots(slots.filter((s) => s !== code));
      setShowing(false);
    }
  };

  const columns = useMemo<ColumnDef<Fund>[]>(
    () => [
      {
        id: "action",
        header: "Action",
        size: 80,
        enableSorting: false,
        cell: ({ row }) => {
          const code = String(row.id);
          const watched = inWatchlist(watchlist, code);
          return (
            <span className="kp-fund-actions">
              {comparing && (
                <input type="checkbox" aria-label={`Compare ${code}`} checked={chosen.includes(code)} onChange={(e) => tick(code, e.target.checked)} />
              )}
              <button
                type="button"
                className="kp-fund-mini buy"
                aria-label={`Buy ${code}`}
                onClick={() => updateActiveWidget({ id: "mtl-buy-order", data: { product: code }, replace: true, origin: ID })}
              >
                B
              </button>
              <button
                type="button"
                className={`kp-fund-mini ${watched ? "remove" : "add"}`}
                aria-label={watched ? `Remove ${code} from watchlist` : `Add ${code} to watchlist`}
                onClick={() => void (watched ? useMutualFundWatchlistStore.getState().remove(code) : useMutualFundWatchlistStore.getState().add(code))}
              >
                {watched ? "×" : "+"}
              </button>
            </span>
          );
        },
      },
      {
        enableSorting: true, accessorKey: "id",
        header: "Code",
        size: 100,
        cell: ({ row }) => (
          <button type="button" className="kp-fund-name" onClick={() => openProductDetail(row.id, ID)}>
            {String(row.id)}
          </button>
        ),
      },
      nameColumn(ID),
      ...managerColumns(),
      typeColumn(),
      ...figureColumns(),
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [watchlist, comparing, chosen.join(",")],
  );

  const rows = showing ? funds.filter((f) => chosen.includes(String(f.id))) : funds;
  const chosenFunds = chosen.map((c) => funds.find((f) => f.id === c)).filter((f): f is Fund => !!f);
  const headerButton = showing ? (
    <button type="button" className="kp-fund-button red" onClick={() => setShowing(false)}>
      Stop Compare
    </button>
  ) : comparing ? (
    <button
      type="button"
      className="kp-fund-button"
      onClick={() => {
        setComparing(false);
        setSlots([]);
      }}
    >
      Cancel Compare
    </button>
  ) : (
    <button type="button" className="kp-fund-button orange" onClick={() => setComparing(true)}>
      Compare
    </button>
  );

  return (
    <Widget
      id={record.id}
      title="All Mutual Funds"
      width={record.width}
      height={record.height}
      minWidth={600}
      minHeight={300}
      customHeaderLeft={headerButton}
    >
      <div className="kp-funds" data-testid="all-mutual-funds" data-comparing={comparing || undefined} data-showing={showing || undefined}>
        <div className="kp-funds-grow" style={showing ? { flex: "none", height: 35 * chosen.length + 27 } : undefined}>
          <Table
            tableId="mtl-all-mutual-funds-table"
            columns={columns}
            data={rows}
            rowId="id"
            sorting={sorting}
            setSorting={setSorting}
            columnPinning={{ left: PINNED }}
            pinnedPane
            emptyText="No Mutual Fund Data"
            isOpenTableView={tableView}
            handleCloseTableView={() => setTableView(false)}
            enableVirtualScroll
          />
        </div>
        {comparing && !showing && (
          <div className="kp-fund-compare-panel" data-testid="compare-panel">
            <span>Compare {chosen.length} Mutual Funds</span>
            {[0, 1, 2].map((k) => (
              <FundSearchPicker
                key={k}
                label={`Mutual Fund ${k + 1}`}
                funds={funds}
                value={slots[k]}
                onChange={(code) => {
                  const next = chooseInto(slots, k, code);
                  if (!next) {
                    toast.error("Mutual Fund already selected!");
                    return;
                  }
                  setSlots(next);
                }}
              />
            ))}
            {slots.length > 0 ? (
              <button type="button" className="kp-fund-button" onClick={() => setSlots([])}>
                Clear
              </button>
            ) : (
              <button type="button" className="kp-fund-button" onClick={() => setComparing(false)}>
                Cancel
              </button>
            )}
            <button type="button" className="kp-fund-button orange" disabled={chosen.length < 2} onClick={() => setShowing(true)}>
              Compare
            </button>
          </div>
        )}
        {showing && <NavChart funds={chosenFunds} range="1m" relative width={record.width - 24} height={Math.max(160, record.height - 120 - 35 * chosen.length)} />}
      </div>
    </Widget>
  );
}

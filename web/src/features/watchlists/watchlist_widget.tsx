// The watchlist widget: one of the user's named lists with live rows and mini charts, and the
// management of the lists (create, rename, delete, add stocks, empty a list).
import { zodResolver } from "@hookform/resolvers/zod";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useForm } from "react-hook-form";
import { toast } from "sonner";
import { z } from "zod";
import { createStore } from "zustand/vanilla";

import { NotationAccelerationWithoutFetchWidget } from "../../components/badges/stock_badges";
import { useConfirm } from "../../components/common/confirm";
import { Icon } from "../../components/common/icons";
import { LiveTable, type LiveCell, type LiveColumn, type RowSource } from "../../components/data/live_table";
import { PickList } from "../../components/forms/pick_list";
import { StockIcon } from "../../components/pickers/stock_display";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import type { SortingState, VisibilityState } from "../../context/stores/table_state_store";
import { useMiniPriceStore } from "./mini_price_store";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import { useStream } from "../../context/stores/use_stream";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { formatNumber, numbeWithPercentage, toThousandFormat } from "../../libraries/format";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import type { StockSummaryRow } from "../../context/stores/stock_summary";
import { stockCodesOf } from "../../libraries/market/watchlist_entries";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { getWatchlistWithdata } from "./api/watchlist_withdata";
import { lineColour, MiniChart } from "./mini_chart";
import { WatchlistStockSearch } from "./stock_search_dialog";
import { takeOpening } from "./open_analytics";
import { useWatchlistStore, type WatchlistRow } from "./watchlist_store";
import { frozenOrder, inFrozenOrder, LIVE_COLUMNS, SNAPSHOT_MS, toggleCompactSort } from "./watchlist_sorting";
import "./watchlist.css";

export const COMPACT_WIDTH = 405;
export const DETAIL_WIDTH = 1000;
const DEFAULT_HEIGHT = 354;
const LABEL_MIN_WIDTH = 470;
const ADD_NEW = "__add_new__";
const GREY = "#8C8C8C";
const GREEN = "#00A807";
const RED = "#C8342A";
const YELLOW = "#FFD420";
const MINI_FETCH_DELAY_MS = 500;

interface ItemData {
  selectedWatchlistName?: string;
  columnVisibility?: Record<string, boolean>;
  sorting?: SortingState;
}

type SummaryMessage = Omit<StockSummaryRow, "marketCap">;

export const rowOf = (m: SummaryMessage): WatchlistRow => ({
  code: m.stockCode,
  company: m.companyName,
  last: m.last,
  prev: m.prev,
  open: m.open,
  high: m.high,
  low: m.low,
  change: m.change,
  changePercent: m.changePercent,
  value: m.val,
  volume: m.vol,
  freq: m.freq,
  bidPrice: m.bidPrice,
  bidQty: m.bidQty,
  offerPrice: m.offerPrice,
  offerQty: m.offerQty,
  isAccelerate: m.isAccellrt,
  notation: (m.notationCode ?? []).join(","),
});

// The columns as the analytics events name them.
const EVENT_COLUMN: Record<string, string> = {
  action: "Action",
  code: "Code",
  chart: "Chart",
  last: "Last",
  change: "Chg",
  changePercent: "Pct_Chg",
  chgPct: "Chg_Pct_Chg",
  open: "Open",
  high: "High",
  low: "Low",
  prev: "Prev",
  value: "Val",
  volume: "Vol",
  freq: "Freq",
};
export const eventColumn = (id: string) => EVENT_COLUMN[id] ?? id;

// A row's mini chart, drawn again when its day's prices or the row's colour change.
function RowMiniChart({ code, last, prev }: { code: string; last: number; prev: number }) {
  const mini = useMiniPriceStore((s) => s.stockData[code.toUpperCase()]);
  const loading = useMiniPriceStore((s) => s.loading);
  const suspended = useSuspendStockListStore((s) => s.suspendStocks.includes(code));
  return (
    <div className="wl-chart">
      <MiniChart code={code} prices={mini?.prices ?? []} base={mini?.basePrice ?? prev} last={last} prev={prev} loading={loading && !mini} suspended={suspended} />
    </div>
  );
}

// The rows as the stream and the server hand them on, and the frozen order of a sort on a live
// column (null: the table sorts them itself).
interface Listed {
  rows: WatchlistRow[];
  order: string[] | null;
}

const watchlistRowKey = (row: WatchlistRow) => row.code;
const WATCHLIST_PINNED = ["action", "code"];

const against = (v: number, ref: number) => (v > ref ? GREEN : v < ref ? RED : YELLOW);
const signed = (v: number) => (v > 0 ? `+${toThousandFormat(v)}` : toThousandFormat(v));
const percent = (v: number) => numbeWithPercentage(v, true, true, true);

// Each widget's own list: the saved name, else (restored) the global one or the first, (new) the first or the global one.
function ownList(saved: string | undefined, names: readonly string[], global: string, restored: boolean): string {
  if (saved && names.includes(saved)) return saved;
  const first = names[0] ?? "";
  if (restored) return names.includes(global) ? global : first;
  return first || (names.includes(global) ? global : "");
}

// Widgets drawn in this window; the mini-price cache goes when the last one closes.
let openTables = 0;

const nameSchema = z.object({ name: z.string().refine((v) => v.trim() !== "", "Watchlist name is required") });
const typedName = (v: string) => v.replace(/[^A-Za-z0-9 ]/g, "");

function NameDialog(props: { title: string; label: string; initial?: string; onClose(): void; onSubmit(name: string): Promise<boolean> }) {
  const { register, handleSubmit, watch, setValue, formState } = useForm<z.infer<typeof nameSchema>>({
    resolver: zodResolver(nameSchema),
    defaultValues: { name: props.initial ?? "" },
  });
  const value = watch("name");
  const field = register("name");
  return (
    <div className="wl-layer" role="dialog" aria-label={props.title}>
      <form
        className="wl-dialog"
        onSubmit={handleSubmit(async ({ name }) => {
          if (await props.onSubmit(name.trim())) props.onClose();
        })}
      >
        <div className="wl-dialog-title">
          <strong>{props.title}</strong>
          <button type="button" aria-label="Close" className="wl-icon" onClick={props.onClose}>
            ×
          </button>
        </div>
        <label className="wl-field">
          {props.label}
          <input
            autoFocus
            {...field}
            onChange={(e) => setValue("name", typedName(e.target.value), { shouldValidate: false })}
          />
        </label>
        <div className="wl-dialog-actions">
          <button type="submit" className="kp-button-orange" disabled={value.trim() === "" || formState.isSubmitting}>
            Submit
          </button>
        </div>
      </form>
    </div>
  );
}

function HeaderButton(props: { label: string; onClick(): void; disabled?: boolean; children: ReactNode }) {
  return (
    <button type="button" className="wl-button" aria-label={props.label} title={props.label} disabled={props.disabled} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

export default function WatchlistWidget({ record }: WidgetComponentProps) {
  const item = (record.item_data ?? {}) as ItemData;
  const names = useWatchlistStore((s) => s.watchlistNames);
  const all = useWatchlistStore((s) => s.allWatchlistInst);
  const global = useWatchlistStore((s) => s.selectedWatchlistNames);
  const loading = useWatchlistStore((s) => s.loading);
  const suspended = useSuspendStockListStore((s) => s.suspendStocks);
  const confirm = useConfirm();
  const restored = useRef(item.selectedWatchlistName !== undefined);
  const [dialog, setDialog] = useState<"create" | "rename" | "search" | null>(null);
  const [tableView, setTableView] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // The rows reach the table without a render of the widget.
  const listed = useMemo(() => createStore<Listed>(() => ({ rows: [], order: null })), []);
  const setRows = (next: WatchlistRow[] | ((current: WatchlistRow[]) => WatchlistRow[])) =>
    listed.setState((s) => ({ rows: typeof next === "function" ? next(s.rows) : next }));
  const rowSource = useCallback<RowSource<WatchlistRow>>(
    (draw) => {
      const take = (s: Listed) => draw(s.order ? inFrozenOrder(s.rows, s.order) : s.rows);
      take(listed.getState());
      return listed.subscribe(take);
    },
    [listed],
  );
  const [rowsLoading, setRowsLoading] = useState(false);
  const [width, setWidth] = useState(record.width || COMPACT_WIDTH);
  const compact = width <= COMPACT_WIDTH;

  const selected = ownList(item.selectedWatchlistName, names, global, restored.current);
  const entries = useMemo(() => all[selected] ?? [], [all, selected]);
  const codes = useMemo(() => stockCodesOf(entries), [entries]);
  const listenerName = `watchlist-${record.id}`;

  const saveItem = (patch: Partial<ItemData>) =>
    useWidgetStore.getState().updateItemData({ ...((useWidgetStore.getState().itemData(record.id) ?? {}) as ItemData), ...patch }, record.id);

  // The first table of a window loads every list.
  useEffect(() => {
    openTables += 1;
    if (!useWatchlistStore.getState().hasFetchedWatchlistData) void useWatchlistStore.getState().getAllWatchlistStock();
    return () => {
      openTables -= 1;
      useMiniPriceStore.getState().clearVisibleStocks(record.id);
      if (openTables === 0) useMiniPriceStore.getState().clearCache();
    };
  }, [record.id]);

  // The list shown is saved on the widget, and its first named render is the opening's event.
  useEffect(() => {
    if (!selected) return;
    if (item.selectedWatchlistName !== selected) saveItem({ selectedWatchlistName: selected });
    const entryPoint = takeOpening(record.id);
    if (entryPoint) track("watchlist_opened", { "Entry Point": entryPoint, "Watchlist Name": selected, "Stock Count": codes.length });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected]);

  // The rows: the server's list with its snapshots first, then the stream's rows.
  const codesKey = codes.join(",");
  useEffect(() => {
    if (!selected || codes.length === 0) {
      setRows([]);
      return;
    }
    let live = true;
    setRowsLoading(true);
    getWatchlistWithdata(selected)
      .then((answer) => {
        if (!live) return;
        setRows((current) =>
          (answer.data ?? [])
            .filter((e) => e.stockCode.startsWith("RG"))
            .map((e) => {
              const code = e.stockCode.replace("RG.", "");
              const known = current.find((r) => r.code === code);
              const p = e.lastPrice;
              return known ?? { ...rowOf({ stockCode: code, companyName: "", last: p?.last ?? 0, change: p?.change ?? 0, changePercent: p?.changepct ?? 0, open: 0, high: 0, low: 0, prev: p?.prev ?? 0, val: 0, vol: 0, freq: 0, bidPrice: 0, bidQty: 0, offerPrice: 0, offerQty: 0, isAccellrt: false, notationCode: [] }) };
            }),
        );
      })
      .catch((e: unknown) => console.error("Failed to load the watchlist's prices", e))
      .finally(() => live && setRowsLoading(false));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected, codesKey]);

  const streamArgs =
    selected && codes.length > 0
      ? { page: 1, pageSize: codes.length, sortBy: 2, sortType: 1, stockCodes: codes, filterZero: false, listenerName }
      : null;
  useStream<SummaryMessage[]>("subscribe_stock_summary", streamArgs, (batch) => {
    const last = batch[batch.length - 1];
    if (Array.isArray(last)) setRows(last.filter((m) => codes.includes(m.stockCode)).map(rowOf));
  });

  // Sorting: the live columns keep a frozen order, taken again every few seconds.
  const [sorting, setSortingState] = useState<SortingState>(item.sorting ?? [{ id: compact ? "chgPct" : "changePercent", desc: true }]);
  const sortKey = sorting[0]?.id ?? "";
  const live = LIVE_COLUMNS.includes(sortKey);
  useEffect(() => {
    if (!live) {
      listed.setState({ order: null });
      return;
    }
    const take = () => listed.setState({ order: frozenOrder(listed.getState().rows, sorting) });
    take();
    const timer = setInterval(take, SNAPSHOT_MS);
    return () => clearInterval(timer);
  }, [live, sorting, listed]);
  const setSorting = (next: SortingState) => {
    setSortingState(next);
    saveItem({ sorting: next });
    if (next[0]) {
      track("watchlist_column_sorted", { "Sort Column": eventColumn(next[0].id), "Sort Direction": next[0].desc ? "Descending" : "Ascending", "Watchlist Name": selected });
    }
  };

  // Mini prices for the rows in view: their codes registered, missing ones fetched after a pause.
  const miniTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const firstVisible = useRef(true);
  const onVisibleRowsChange = (visible: WatchlistRow[]) => {
    const inView = visible.map((r) => r.code);
    const mini = useMiniPriceStore.getState();
    mini.setVisibleStocks(record.id, inView);
    const fetchMissing = () => {
      const missing = inView.filter((c) => !useMiniPriceStore.getState().stockData[c.toUpperCase()]);
      if (missing.length > 0) void useMiniPriceStore.getState().fetchMiniPriceMulti(missing);
    };
    if (miniTimer.current) clearTimeout(miniTimer.current);
    if (firstVisible.current) {
      firstVisible.current = false;
      fetchMissing();
    } else {
      miniTimer.current = setTimeout(fetchMissing, MINI_FETCH_DELAY_MS);
    }
  };
  useEffect(() => () => {
    if (miniTimer.current) clearTimeout(miniTimer.current);
  }, []);

  const removeStock = (code: string) => {
    track("watchlist_stock_removed", { "Stock Symbol": code, "Watchlist Name": selected });
    void useWatchlistStore.getState().handleRemoveStock(code, selected);
  };
  const openOrderBook = (code: string) =>
    setTimeout(() => updateActiveWidget({ id: `stk-order-book-${generateAlphaNumRandom(10)}`, data: { stockCode: code }, origin: record.id }), 50);
  // The rows' buttons act with the widget's latest list.
  const rowActions = useRef({ removeStock, openOrderBook });
  rowActions.current = { removeStock, openOrderBook };

  // Every column sorts by a header click but the remove button and the chart. Made again only when
  // the suspended stocks change, so rows whose values stay are not drawn again.
  const columns = useMemo((): LiveColumn<WatchlistRow>[] => {
    const coloured = (row: WatchlistRow, colour: string, text: string): LiveCell => ({ text, color: suspended.includes(row.code) ? GREY : colour });
    const column = (id: keyof WatchlistRow, header: string, size: number, cell: (row: WatchlistRow) => LiveCell): LiveColumn<WatchlistRow> => ({ id, accessorKey: id, header, size, enableSorting: true, cell });
    return [
      {
        id: "action",
        header: "Action",
        size: 40,
        part: {
          key: (row) => row.code,
          render: (row) => (
            <button type="button" className="wl-remove" aria-label={`Remove ${row.code}`} onClick={() => rowActions.current.removeStock(row.code)}>
              ×
            </button>
          ),
        },
      },
      {
        id: "code",
        accessorKey: "code",
        header: "Code",
        size: 120,
        enableSorting: true,
        enableColumnFilter: true,
        part: {
          key: (row) => `${row.code}|${row.notation}|${row.isAccelerate ? 1 : 0}`,
          render: (row) => (
            <span className="wl-code" onClick={() => rowActions.current.openOrderBook(row.code)}>
              <StockIcon stockCode={row.code} />
              <b>{row.code}</b>
              <NotationAccelerationWithoutFetchWidget stockCode={row.code} isAccellrt={row.isAccelerate} notation={row.notation} />
            </span>
          ),
        },
      },
      {
        id: "chart",
        header: "Chart",
        size: 44,
        part: {
          key: (row) => `${row.code}|${row.prev}|${lineColour(row.last, row.prev)}`,
          render: (row) => <RowMiniChart code={row.code} last={row.last} prev={row.prev} />,
        },
      },
      { ...column("last", "Last", 45, (row) => coloured(row, against(row.last, row.prev), toThousandFormat(row.last))), flash: true },
      column("change", "Chg", 60, (row) => coloured(row, against(row.change, 0), signed(row.change))),
      column("changePercent", "%Chg", 65, (row) => coloured(row, against(row.changePercent, 0), percent(row.changePercent))),
      { ...column("changePercent", "Chg (%Chg)", 80, (row) => coloured(row, against(row.change, 0), `${signed(row.change)} (${percent(row.changePercent)})`)), id: "chgPct" },
      column("open", "Open", 60, (row) => coloured(row, against(row.open, row.prev), toThousandFormat(row.open))),
      column("high", "High", 60, (row) => coloured(row, against(row.high, row.prev), toThousandFormat(row.high))),
      column("low", "Low", 60, (row) => coloured(row, against(row.low, row.prev), toThousandFormat(row.low))),
      column("prev", "Prev", 60, (row) => coloured(row, "#FF9800", toThousandFormat(row.prev))),
      column("value", "Val", 70, (row) => coloured(row, against(row.change, 0), formatNumber(row.value))),
      column("volume", "Vol", 60, (row) => coloured(row, against(row.change, 0), formatNumber(row.volume))),
      column("freq", "Freq", 70, (row) => coloured(row, against(row.change, 0), toThousandFormat(row.freq))),
    ];
  }, [suspended]);
  const visibility: VisibilityState = compact
    ? { change: false, changePercent: false, open: false, high: false, low: false, prev: false, value: false, volume: false, freq: false }
    : { chart: false, chgPct: false, ...(item.columnVisibility ?? {}) };

  const resize = (next: number) => {
    setWidth(next);
    setSortingState((s) => toggleCompactSort(s, next <= COMPACT_WIDTH));
    useWidgetStore.getState().updateSize(record.height || DEFAULT_HEIGHT, next, record.id);
  };

  const choose = (name: string) => {
    if (name === ADD_NEW) {
      setDialog("create");
      return;
    }
    saveItem({ selectedWatchlistName: name });
    useWatchlistStore.getState().setSelectedWatchlist(name);
    track("watchlist_switched", { "Watchlist Name": name, "Stock Count": stockCodesOf(all[name] ?? []).length });
  };

  const create = async (name: string) => {
    const done = await useWatchlistStore.getState().createWatchlist(name);
    if (done) {
      track("watchlist_created", { "Watchlist Name": name, "Entry Point": "Dropdown_Add_New" });
      saveItem({ selectedWatchlistName: name });
    }
    return done;
  };
  const rename = async (name: string) => {
    if (names.includes(name)) {
      toast.error("Watchlist already exist!");
      return false;
    }
    const done = await useWatchlistStore.getState().renameWatchlistTo(selected, name);
    if (done) {
      track("watchlist_renamed", { "Old Watchlist Name": selected, "New Watchlist Name": name });
      saveItem({ selectedWatchlistName: name });
    }
    return done;
  };
  const remove = async () => {
    if (!selected) {
      toast.error("Nothing to delete!");
      return;
    }
    if (!(await confirm({ title: "Delete Watchlist", message: "Are you sure to delete this watchlist?", confirmText: "Ok", cancelText: "Cancel" }))) return;
    track("watchlist_deleted", { "Watchlist Name": selected, "Stock Count": codes.length });
    setDeleting(true);
    await useWatchlistStore.getState().removeWatchlist(selected);
    setDeleting(false);
  };
  const removeAll = async () => {
    if (codes.length === 0) {
      toast.error("Watchlist already empty!");
      return;
    }
    if (!(await confirm({ title: "Delete Watchlist", message: "Are you sure to remove all stock in this watchlist?", confirmText: "Ok", cancelText: "Cancel" }))) return;
    track("watchlist_all_stocks_removed", { "Watchlist Name": selected, "Stocks Count Before Remove": codes.length });
    if (await useWatchlistStore.getState().removeAllStocks(selected)) {
      await confirm({ title: "Remove All Stock", message: "Success remove all stock in the watchlist", confirmText: "Ok", confirmOnly: true });
    }
  };

  const listBar = (
    <div className="wl-bar" data-testid="watchlist-bar">
      {width >= LABEL_MIN_WIDTH && <span>Watchlist: </span>}
      <PickList
        label="Watchlist"
        className="wl-pick"
        value={names.length ? selected : ""}
        placeholder="No Watchlist Found"
        options={[...names.map((n) => ({ value: n, label: n })), { value: ADD_NEW, label: "+ Add new Watchlist" }]}
        onChange={choose}
      />
      <HeaderButton label="Add Watchlist" onClick={() => (selected ? setDialog("search") : toast.error("Please add Watchlist first!"))}>
        <Icon name="star" size={13} />
      </HeaderButton>
      <HeaderButton label="Remove All Watchlist" disabled={entries.length === 0} onClick={() => void removeAll()}>
        <Icon name="minus" size={13} />
      </HeaderButton>
      {names.length > 0 && (
        <HeaderButton label="Rename Watchlist" onClick={() => (selected ? setDialog("rename") : toast.error("There is no selected watchlist!"))}>
          <Icon name="edit" size={13} />
        </HeaderButton>
      )}
      <HeaderButton label={deleting ? "Removing..." : "Delete Watchlist"} disabled={deleting} onClick={() => void remove()}>
        <Icon name="delete" size={13} />
      </HeaderButton>
      <HeaderButton label="New Watchlist Widget" onClick={() => updateActiveWidget({ id: `stk-watchlist-${generateAlphaNumRandom(10)}`, origin: record.id })}>
        <Icon name="plus" size={13} />
      </HeaderButton>
    </div>
  );

  return (
    <Widget
      id={record.id}
      title="Watchlist"
      width={width}
      height={record.height || DEFAULT_HEIGHT}
      minWidth={COMPACT_WIDTH}
      onResizeWidget={(w) => setWidth(w)}
      onCloseWidget={() => track("watchlist_closed", { "Watchlist Name": selected })}
      customHeaderLeft={
        compact ? (
          <button type="button" className="wl-button" onClick={() => resize(DETAIL_WIDTH)}>
            Detail
          </button>
        ) : (
          <>
            <HeaderButton label="Table View" onClick={() => setTableView((v) => !v)}>
              <Icon name="table-view" size={13} />
            </HeaderButton>
            <button type="button" className="wl-button" onClick={() => resize(COMPACT_WIDTH)}>
              Compact
            </button>
          </>
        )
      }
      customHeaderRight={listBar}
    >
      <div className="wl-body" data-testid="watchlist-widget" data-list={selected}>
        <LiveTable<WatchlistRow>
          columns={columns}
          rows={rowSource}
          rowKey={watchlistRowKey}
          rowHeight={34}
          tableId={`watchlist-${compact ? "compact" : "detail"}`}
          pinned={WATCHLIST_PINNED}
          columnVisibility={visibility}
          // The compact view's columns are fixed: what its table kept is not the detail's choice.
          setColumnVisibility={compact ? undefined : (v) => saveItem({ columnVisibility: v })}
          sorting={sorting}
          setSorting={setSorting}
          manualSorting={live}
          ordering
          isOpenTableView={!compact && tableView}
          handleCloseTableView={() => setTableView(false)}
          onRowsInView={onVisibleRowsChange}
          onColumnFiltered={(column, text) => track("watchlist_column_filtered", { Column: column === "code" ? "Code" : "Company_Name", "Filter Value": text, "Watchlist Name": selected })}
          onColumnVisibilityToggled={(column, shown) => track("watchlist_table_view_column_toggled", { Column: eventColumn(column), Action: shown ? "Show" : "Hide", "Watchlist Name": selected })}
          onColumnReordered={(column) => track("watchlist_table_view_column_reordered", { Column: eventColumn(column), "Watchlist Name": selected })}
          emptyText={loading || rowsLoading ? "Loading..." : "No Stock List"}
          fillEmpty
        />
        {dialog === "search" && (
          <WatchlistStockSearch
            entries={entries}
            widgetWidth={width}
            onClose={() => setDialog(null)}
            onAdd={(stock) => useWatchlistStore.getState().addStockWatchlist(stock.value, selected)}
          />
        )}
        {dialog === "create" && <NameDialog title="Add New Watchlist" label="Watchlist Name" onClose={() => setDialog(null)} onSubmit={create} />}
        {dialog === "rename" && <NameDialog title="Rename Watchlist" label="New Watchlist Name" onClose={() => setDialog(null)} onSubmit={rename} />}
      </div>
    </Widget>
  );
}

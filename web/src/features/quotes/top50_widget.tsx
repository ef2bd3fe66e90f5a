// Top 50 Regular Stocks: the 50 regular-board stocks that rank first by the chosen column, kept live
// by the stock-summary feed and asked again at every minute, optionally among an index's members or
// a sector's stocks. The feed picks the 50 each minute and its rows move in between, so the table
// keeps them ranked itself. A click on a code opens the stock detail.
import { useEffect, useMemo, useState } from "react";

import { NotationAccelerationWithoutFetchWidget } from "../../components/badges/stock_badges";
import { TableViewButton } from "../../components/common/buttons";
import { StockIcon } from "../../components/pickers/stock_display";
import { LiveTable, type LiveCell, type LiveColumn, type RowSource } from "../../components/data/live_table";
import { PickList } from "../../components/forms/pick_list";
import { Slot } from "../../components/widget/slot";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useTableStateStore, type SortingState } from "../../context/stores/table_state_store";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { invoke, listen } from "../../libraries/core";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { SORT_CODES, type StockSummaryRow } from "../../context/stores/stock_summary";
import { getColorByDependency, scheduleAlignedInterval } from "../../libraries/helpers";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { animationFrames } from "../../context/stores/frame_queue";
import { useTop50Store } from "./top50_store";
import "./quotes.css";
import { readfileJson, unsubscribeStockSummary } from "../../libraries/commands.generated";

// The rows of the summary stream; a row straight from the stream may carry its notation as one text.
export type Top50Row = Omit<StockSummaryRow, "notationCode"> & { notationCode: string[] | string };

export const TOP50_LISTENER = "top50";
export const TOP50_TABLE = "top-50-table";

/** The server's sort code of a column; the others rank by change percent. */
export const sortCode = (column: string) => SORT_CODES[column] ?? 14;

const WAITING_STATES = new Set([
  "PRE_OPENING",
  "PRE_OPEN_NO_CANCEL",
  "PRE_OPEN_MATCHING",
  "BREAK",
  "OPEN_SESSION_1",
  "OPEN_SESSION_2",
  "PRE_CLOSING",
  "PRE_CLOSE_NO_CANCEL",
  "PRE_CLOSE_MATCHING",
  "POST_TRADING",
]);
/** The empty table's text: waiting for data in a session, else after the session opens. */
export const emptyText = (state: string, dataReady: boolean) =>
  WAITING_STATES.has(state) && !dataReady ? "Mohon tunggu, data sedang dalam proses." : "Data akan ditampilkan setelah sesi perdagangan dibuka. ";

export const INDEX_FILTERS = ["lq45", "idx30", "kompas100"];

interface Choice {
  value: string;
  label: string;
  group?: "INDEX" | "SECTOR";
}

const parsed = (answer: unknown): unknown => (typeof answer === "string" ? JSON.parse(answer) : answer);

/** The stocks of a filter file: every member of an index, a sector's four-letter codes. */
export function filterCodes(choice: string, file: unknown): string[] {
  if (choice.endsWith(".member")) {
    const list = (file as { liststock?: Array<{ stockcode?: unknown }> })?.liststock;
    if (!Array.isArray(list)) throw new Error(`no member list in ${choice}.json`);
    return list.map((m) => String(m?.stockcode ?? "")).filter(Boolean);
  }
  const sectors = (file as { sector?: Array<{ sector?: unknown; liststock?: unknown }> })?.sector;
  if (!Array.isArray(sectors)) throw new Error("no sector list");
  const found = sectors.find((s) => s?.sector === choice);
  const codes = found?.liststock;
  const list = Array.isArray(codes) ? codes : typeof codes === "string" ? codes.split(/[|,]/) : [];
  return list.map((c) => String(typeof c === "object" && c ? ((c as { stockcode?: unknown }).stockcode ?? "") : c).trim()).filter((c) => c.length === 4);
}

const readFile = async (filename: string) => parsed(await readfileJson<unknown>(filename));

/** Chooses a filter: no codes for "No Filter", an index's members, a sector's stocks; a file that cannot be read changes nothing. */
export async function applyTop50Filter(choice: { value: string; label: string }): Promise<void> {
  const set = useTop50Store.getState().setTop50;
  const filterIndex = { value: choice.value, label: choice.label };
  if (choice.value === "default") return set({ filterIndex, filteredStockCode: [] });
  try {
    const file = await readFile(choice.value.endsWith(".member") ? `${choice.value}.json` : "listsectorwithstock.json");
    set({ filterIndex, filteredStockCode: filterCodes(choice.value, file) });
  } catch (e) {
    console.error(`Failed to read the stocks of ${choice.label}:`, e);
  }
}

function useFilterChoices(): Choice[] {
  const [sectors, setSectors] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    readFile("listsectorwithstock.json").then(
      (file) => {
        const list = (file as { sector?: Array<{ sector?: unknown }> })?.sector;
        if (live && Array.isArray(list)) setSectors(list.map((s) => String(s?.sector ?? "")).filter(Boolean));
      },
      (e: unknown) => console.error("Failed to read the sector list:", e),
    );
    return () => {
      live = false;
    };
  }, []);
  return [
    { value: "default", label: "No Filter" },
    ...INDEX_FILTERS.map((name) => ({ value: `${name}.member`, label: name.toUpperCase(), group: "INDEX" as const })),
    ...sectors.map((name) => ({ value: name, label: name, group: "SECTOR" as const })),
  ];
}

const orDash = (v: number, text: string) => (v ? text : "-");

/** The store's rows as they come, to the table without a render of the widget. */
export const top50Rows: RowSource<Top50Row> = (draw) => {
  draw(useTop50Store.getState().top50StockData as Top50Row[]);
  return useTop50Store.subscribe((s, before) => {
    if (s.top50StockData !== before.top50StockData) draw(s.top50StockData as Top50Row[]);
  });
};

// The table's columns; made once per widget, so rows whose values stay are not drawn again. The
// watchlist button and the code are React parts, drawn again only when the row's stock changes.
export function top50Columns(openDetail: (code: string) => void): LiveColumn<Top50Row>[] {
  const coloured = (text: string, value: number, reference: number): LiveCell => ({ text, color: getColorByDependency(value, reference) });
  const price = (key: "last" | "open" | "high" | "low"): LiveColumn<Top50Row> => ({
    id: key,
    accessorKey: key,
    header: key[0].toUpperCase() + key.slice(1),
    size: 60,
    enableSorting: true,
    cell: (row) => coloured(orDash(row[key], toThousandFormat(row[key])), row[key], row.prev),
  });
  const byChange = (key: "val" | "vol" | "freq", header: string, size: number, text: (v: number) => string): LiveColumn<Top50Row> => ({
    id: key,
    accessorKey: key,
    header,
    size,
    enableSorting: true,
    cell: (row) => coloured(text(row[key]), row.change, 0),
  });
  const notation = (row: Top50Row) => (Array.isArray(row.notationCode) ? row.notationCode.join(",") : row.notationCode);
  return [
    {
      id: "action",
      header: "Action",
      size: 48,
      part: { key: (row) => row.stockCode, render: (row) => <Slot name="watchlist-toggle" stockCode={row.stockCode} /> },
    },
    {
      id: "stockCode",
      accessorKey: "stockCode",
      header: "Code",
      size: 125,
      enableSorting: true,
      enableColumnFilter: true,
      part: {
        key: (row) => `${row.stockCode}|${notation(row)}|${row.isAccellrt ? 1 : 0}`,
        render: (row) => (
          <span className="kp-top50-code" onClick={() => openDetail(row.stockCode)} data-testid="top50-code" data-code={row.stockCode}>
            <StockIcon stockCode={row.stockCode} />
            {row.stockCode}
            <NotationAccelerationWithoutFetchWidget stockCode={row.stockCode} notation={row.notationCode} isAccellrt={row.isAccellrt} />
          </span>
        ),
      },
    },
    price("last"),
    { id: "change", accessorKey: "change", header: "Chg", size: 60, enableSorting: true, cell: (row) => coloured(`${row.change > 0 ? "+" : ""}${toThousandFormat(row.change)}`, row.change, 0) },
    {
      id: "changePercent",
      accessorKey: "changePercent",
      header: "%Chg",
      size: 60,
      enableSorting: true,
      cell: (row) => coloured(`${row.changePercent > 0 ? "+" : ""}${(row.changePercent || 0).toFixed(2)}%`, row.changePercent, 0),
    },
    price("open"),
    price("high"),
    price("low"),
    { id: "prev", accessorKey: "prev", header: "Prev", size: 60, enableSorting: true, cell: (row) => ({ text: toThousandFormat(row.prev), color: "#FF8C00" }) },
    byChange("val", "Val", 70, (v) => formatNumber(v)),
    byChange("vol", "Vol", 60, (v) => formatNumber(v)),
    byChange("freq", "Freq", 70, (v) => toThousandFormat(v)),
    { id: "marketCap", accessorKey: "marketCap", header: "Mkt. Cap", size: 70, enableSorting: true, cell: (row) => ({ text: formatNumber(row.marketCap) }) },
  ];
}

const top50RowKey = (row: Top50Row) => row.stockCode;

export default function Top50Widget({ record }: WidgetComponentProps) {
  const sortColumn = useTop50Store((s) => s.sortColumn);
  const desc = useTop50Store((s) => s.desc);
  const filterIndex = useTop50Store((s) => s.filterIndex);
  const codes = useTop50Store((s) => s.filteredStockCode);
  const state = useTradeStatusStore((s) => s.tradeStatus.state);
  const [dataReady, setDataReady] = useState(false);
  const [tableView, setTableView] = useState(false);
  const choices = useFilterChoices();

  // The table starts ranked by %Chg, highest first, unless a sorting of it was kept.
  useEffect(() => {
    if (!useTableStateStore.getState().sorting[TOP50_TABLE]?.length) useTop50Store.getState().setTop50({ sortColumn: "changePercent", desc: true });
  }, []);

  // The feed of the current sorting and filter, asked again at every minute.
  const codesKey = codes.join("|");
  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    const args = { page: 1, pageSize: 50, sortBy: sortCode(sortColumn), sortType: desc ? 1 : 0, stockCodes: codesKey ? codesKey.split("|") : [], filterZero: true, listenerName: TOP50_LISTENER };
    const ask = () =>
      invoke<boolean>("subscribe_stock_summary", args).then(
        (ready) => !gone && setDataReady(!!ready),
        (e: unknown) => console.error("Failed to subscribe the top 50:", e),
      );
    // Each message is the whole list: a frame takes the last one of those that came since the
    // frame before, so a burst costs one store update, one sort and one render.
    let due: Top50Row[] | null = null;
    let cancelFrame: (() => void) | null = null;
    const take = () => {
      cancelFrame = null;
      const rows = due;
      due = null;
      if (!gone && rows) useTop50Store.getState().showRows(rows);
    };
    listen<Top50Row[]>(TOP50_LISTENER, (e) => {
      if (gone || !Array.isArray(e.payload)) return;
      due = e.payload;
      cancelFrame ??= animationFrames(take);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
        void ask();
      },
      (e: unknown) => console.error("[listen] top50", e),
    );
    const cancel = scheduleAlignedInterval(() => void ask(), 1);
    return () => {
      gone = true;
      cancel();
      cancelFrame?.();
      stop?.();
      unsubscribeStockSummary(TOP50_LISTENER).catch((e: unknown) => console.error("Failed to unsubscribe the top 50:", e));
    };
  }, [sortColumn, desc, codesKey]);

  const chooseFilter = (value: string) => applyTop50Filter(choices.find((c) => c.value === value) ?? choices[0]);

  // Opened with a filter (a click on an index of the index widget): that filter.
  const opened = (record.item_data as { filterIndex?: { value?: unknown; label?: unknown } | null } | null)?.filterIndex;
  const openedValue = typeof opened?.value === "string" ? opened.value : "";
  const openedLabel = typeof opened?.label === "string" ? opened.label : openedValue;
  useEffect(() => {
    if (openedValue) void applyTop50Filter({ value: openedValue, label: openedLabel });
  }, [openedValue, openedLabel]);

  const sorting: SortingState = [{ id: sortColumn, desc }];
  const setSorting = (next: SortingState) => {
    const first = next[0];
    useTop50Store.getState().setTop50(first ? { sortColumn: first.id, desc: first.desc } : { sortColumn: "changePercent", desc: true });
  };
  const columns = useMemo(
    () =>
      top50Columns((code) =>
        setTimeout(() => updateActiveWidget({ id: "stk-stock-detail", data: { selectedStock: { value: code } }, replace: true, origin: record.id }), 50),
      ),
    [record.id],
  );

  const filterSelect = (
    <span className="kp-top50-filter">
      Filter
      <PickList
        label="Top 50 filter"
        value={filterIndex.value}
        options={[
          { value: "default", label: "No Filter" },
          ...(["INDEX", "SECTOR"] as const).flatMap((group) => choices.filter((c) => c.group === group).map((c) => ({ value: c.value, label: c.label, group }))),
        ]}
        onChange={(v) => void chooseFilter(v)}
      />
    </span>
  );

  return (
    <Widget
      id={record.id}
      title="Top 50 Regular Stocks"
      width={record.width || 1000}
      height={record.height || 354}
      minWidth={525}
      customHeaderLeft={<TableViewButton onClick={() => setTableView((v) => !v)} />}
      customHeaderRight={filterSelect}
    >
      <div className="kp-top50" data-testid="top50">
        <div className="kp-top50-table">
          <LiveTable
            columns={columns}
            rows={top50Rows}
            rowHeight={34}
            tableId={TOP50_TABLE}
            sorting={sorting}
            setSorting={setSorting}
            sortDescFirst
            holdOrderUnderPointer
            rowKey={top50RowKey}
            pinned={["action", "stockCode"]}
            emptyText={emptyText(state, dataReady)}
            isOpenTableView={tableView}
            handleCloseTableView={() => setTableView(false)}
            ordering
          />
        </div>
      </div>
    </Widget>
  );
}

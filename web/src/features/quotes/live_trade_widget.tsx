// The running trade: the market's trades as they happen, kept to the chosen stocks and the filter,
// with big trades filled; any scroll pauses it and pages the history in behind the last row.
import { zodResolver } from "@hookform/resolvers/zod";
import { useCallback, useEffect, useMemo, useRef, useState, type UIEvent } from "react";
import { Controller, useForm } from "react-hook-form";
import { toast } from "sonner";
import { z } from "zod";

import { LoadingSpinner } from "../../components/common/loading";
import { Popover } from "../../components/common/overlays";
import { PickList } from "../../components/forms/pick_list";
import { LiveTable, type LiveCell, type LiveColumn, type RowSource } from "../../components/data/live_table";
import { NewInputNumber } from "../../components/forms/input_number";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import type { StockItem } from "../../context/stores/stock_init_store";
import { isMarketOpen, useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { addColonEveryTwoCharacters, formatNumber, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { followWatchlist, stockCodesOf } from "../../libraries/market/watchlist_entries";
import {
  allocationStocks,
  bigTradeFill,
  brokerText,
  completedTime,
  DEFAULT_FILTER,
  filterChanged,
  filterProblems,
  NO_STOCK,
  passesFilter,
  typedTime,
  type LiveTradeFilter,
  type TradeRow,
} from "./live_trade_rules";
import { useShallow } from "zustand/react/shallow";

import { useLiveTradeStore, type LiveTradeOptions, type LiveTradeState } from "./live_trade_store";
import "./quotes.css";
import { getStockListByWatchlistName, getStockPortfolioAssetAllocation, getWatchlistNames, setLiveTradeFilter } from "../../libraries/commands.generated";

const BUY = "#00A807";
const SELL = "#E0342B";
const sideColour = (action: string) => (action === "BUY" ? BUY : action === "SELL" ? SELL : undefined);
/** Within this many px of the bottom, a paused table pages in older trades. */
const PAGE_IN_PX = 1700;
const BIG_LOTS = [1000, 5000, 10000, 20000];
const BIG_VALUES = [100e6, 500e6, 1e9, 5e9];
const MIN_LOTS = [100, 200, 500, 1000, 5000];
export const NO_WATCHLIST = "Watchlist is empty, please make watchlist first!";

type NamesAnswer = { data?: unknown } | null;
const namesOf = (answer: NamesAnswer) => (Array.isArray(answer?.data) ? answer.data.map(String) : []);

/** A watchlist's choice: its stocks joined by "|" (empty for an empty list) under its name. */
export async function watchlistOption(watchlistName: string): Promise<LiveTradeOptions> {
  const entries = namesOf(await getStockListByWatchlistName<NamesAnswer>(watchlistName));
  return { type: "watchlist", value: stockCodesOf(entries).join("|"), watchlistName };
}

/** The portfolio's stocks: the shared positions' allocation, else the allocation asked of the core. */
export async function portfolioStocks(account: string, held: readonly string[]): Promise<string[]> {
  if (held.length > 0) return [...held];
  return allocationStocks(await getStockPortfolioAssetAllocation<unknown>(account));
}

/** A typed percent: a decimal comma (or point), an optional minus, clamped to ±35; empty is unset. */
export function typedPercent(text: string): { text: string; value: number | undefined } {
  let t = text.replace(".", ",").replace(/[^0-9,-]/g, "");
  t = (t.startsWith("-") ? "-" : "") + t.replace(/-/g, "");
  const [whole, ...rest] = t.split(",");
  t = rest.length ? `${whole},${rest.join("").slice(0, 2)}` : whole;
  const n = Number(t.replace(",", "."));
  if (!Number.isFinite(n) || t === "" || t === "-") return { text: t, value: undefined };
  if (n > 35) return { text: "35", value: 35 };
  if (n < -35) return { text: "-35", value: -35 };
  return { text: t, value: n };
}

const optional = z.number().optional();
const filterSchema = z
  .object({
    action: z.enum(["all", "buy", "sell"]),
    board: z.enum(["all", "regular", "nego", "tunai"]),
    priceRange: z.object({ from: optional, to: optional }),
    priceChange: z.object({ from: optional, to: optional }),
    minimumLot: optional,
    bigLot: optional,
    bigValue: optional,
    buyerCode: z.string().optional(),
    sellerCode: z.string().optional(),
    startTime: z.string().optional(),
    endTime: z.string().optional(),
  })
  .superRefine((f, ctx) => {
    for (const [path, message] of Object.entries(filterProblems(f as LiveTradeFilter))) ctx.addIssue({ code: "custom", path: [path], message });
  });
type FilterForm = z.infer<typeof filterSchema>;

function Choices<T extends string | number>({ options, value, onChange, label }: { options: Array<[T, string]>; value: T | undefined; onChange(v: T): void; label: string }) {
  return (
    <div className="kp-rt-choices" role="group" aria-label={label}>
      {options.map(([v, text]) => (
        <button type="button" key={String(v)} className={value === v ? "on" : ""} onClick={() => onChange(v)}>
          {text}
        </button>
      ))}
    </div>
  );
}

function PercentField({ value, onChange, placeholder }: { value: number | undefined; onChange(v: number | undefined): void; placeholder: string }) {
  const [text, setText] = useState(value === undefined ? "" : String(value).replace(".", ","));
  useEffect(() => {
    if (value === undefined) setText("");
  }, [value]);
  return (
    <input
      aria-label={placeholder}
      placeholder={placeholder}
      value={text}
      onChange={(e) => {
        const typed = typedPercent(e.target.value);
        setText(typed.text);
        onChange(typed.value);
      }}
    />
  );
}

function TimeField({ value, onChange, placeholder, label }: { value: string | undefined; onChange(v: string): void; placeholder: string; label: string }) {
  return <input aria-label={label} placeholder={placeholder} value={value ?? ""} onChange={(e) => onChange(typedTime(e.target.value))} onBlur={(e) => onChange(completedTime(e.target.value))} />;
}

function FilterPanel({ onDone }: { onDone(): void }) {
  const store = useLiveTradeStore(
    useShallow((t) => ({ filter: t.filter, highlightBigLot: t.highlightBigLot, highlightBigValue: t.highlightBigValue, setHighlights: t.setHighlights, applyFilter: t.applyFilter })),
  );
  const closed = useTradeStatusStore((s) => s.tradeStatus.state === "CLOSED");
  const { control, handleSubmit, reset, formState, watch } = useForm<FilterForm>({
    resolver: zodResolver(filterSchema),
    defaultValues: { ...store.filter, bigLot: store.highlightBigLot, bigValue: store.highlightBigValue },
  });
  const f = watch();
  const brokerShown = closed || !!(f.buyerCode || f.sellerCode || f.startTime || f.endTime);
  const submit = handleSubmit(async ({ bigLot, bigValue, ...filter }) => {
    store.setHighlights(bigLot || undefined, bigValue || undefined);
    onDone();
    await store.applyFilter(filter as LiveTradeFilter);
  });
  const resetAll = async () => {
    reset({ ...DEFAULT_FILTER, bigLot: undefined, bigValue: undefined });
    store.setHighlights(undefined, undefined);
    onDone();
    await store.applyFilter(DEFAULT_FILTER);
  };
  const err = formState.errors;
  const whole = (name: "priceRange.from" | "priceRange.to" | "minimumLot" | "bigLot" | "bigValue", placeholder = "0") => (
    <Controller
      control={control}
      name={name}
      render={({ field }) => <NewInputNumber name={name} value={field.value ?? 0} placeholder={placeholder} max={9_999_999} onChange={(v) => field.onChange(v || undefined)} />}
    />
  );
  return (
    <form className="kp-rt-form" onSubmit={submit} aria-label="Running trade filter">
      <label>Action</label>
      <Controller control={control} name="action" render={({ field }) => <Choices label="Action" options={[["all", "All"], ["buy", "Buy"], ["sell", "Sell"]]} value={field.value} onChange={field.onChange} />} />
      <label>Market</label>
      <Controller
        control={control}
        name="board"
        render={({ field }) => <Choices label="Market" options={[["all", "All"], ["regular", "Regular"], ["nego", "Nego"], ["tunai", "Tunai"]]} value={field.value} onChange={field.onChange} />}
      />
      <label>Price Range (Rp)</label>
      <div className="kp-rt-pair">
        {whole("priceRange.from")} to {whole("priceRange.to")}
      </div>
      {err.priceRange && <span className="kp-rt-error">{err.priceRange.message}</span>}
      <label>Price Change (%)</label>
      <div className="kp-rt-pair">
        <Controller control={control} name="priceChange.from" render={({ field }) => <PercentField placeholder="From %" value={field.value} onChange={field.onChange} />} />
        to
        <Controller control={control} name="priceChange.to" render={({ field }) => <PercentField placeholder="To %" value={field.value} onChange={field.onChange} />} />
      </div>
      {err.priceChange && <span className="kp-rt-error">{err.priceChange.message}</span>}
      <label>Minimum Lot</label>
      <div>
        {whole("minimumLot")}
        <Controller control={control} name="minimumLot" render={({ field }) => <Choices label="Minimum Lot" options={MIN_LOTS.map((n) => [n, toThousandFormat(n)])} value={field.value} onChange={field.onChange} />} />
      </div>
      <label>Highlight Big Lot</label>
      <div>
        {whole("bigLot")}
        <Controller control={control} name="bigLot" render={({ field }) => <Choices label="Big Lot" options={BIG_LOTS.map((n) => [n, toThousandFormat(n)])} value={field.value} onChange={field.onChange} />} />
      </div>
      <label>Big Value</label>
      <div>
        {whole("bigValue")}
        <Controller control={control} name="bigValue" render={({ field }) => <Choices label="Big Value" options={BIG_VALUES.map((n) => [n, formatNumber(n, 0)])} value={field.value} onChange={field.onChange} />} />
      </div>
      {brokerShown && (
        <>
          <label>Buyer Code</label>
          <Controller control={control} name="buyerCode" render={({ field }) => <input aria-label="Buyer Code" value={field.value ?? ""} onChange={(e) => field.onChange(e.target.value.toUpperCase() || undefined)} />} />
          <label>Seller Code</label>
          <Controller control={control} name="sellerCode" render={({ field }) => <input aria-label="Seller Code" value={field.value ?? ""} onChange={(e) => field.onChange(e.target.value.toUpperCase() || undefined)} />} />
          <label>Time Range</label>
          <div className="kp-rt-pair">
            <Controller control={control} name="startTime" render={({ field }) => <TimeField label="Start time" placeholder="09:00" value={field.value} onChange={(v) => field.onChange(v || undefined)} />} />
            to
            <Controller control={control} name="endTime" render={({ field }) => <TimeField label="End time" placeholder="10:00" value={field.value} onChange={(v) => field.onChange(v || undefined)} />} />
          </div>
          {(err.startTime || err.endTime) && <span className="kp-rt-error">{err.startTime?.message ?? err.endTime?.message}</span>}
        </>
      )}
      <div className="kp-rt-actions">
        <button type="button" onClick={() => void resetAll()}>
          Reset
        </button>
        <button type="submit">Submit</button>
      </div>
    </form>
  );
}

interface WatchlistChoices {
  names: string[] | null;
  loading: boolean;
  load(): Promise<string[]>;
}

function OptionsPanel({ options, onChange, watchlists }: { options: LiveTradeOptions; onChange(o: LiveTradeOptions): void; watchlists: WatchlistChoices }) {
  const picked = options.type === "single" ? options.value.split("|").filter(Boolean) : [];
  const chooseWatchlist = async (name: string) => {
    try {
      onChange(await watchlistOption(name));
    } catch (e) {
      console.error(`Failed to read the watchlist ${name}:`, e);
      toast.error(`Failed to read the watchlist ${name}`);
    }
  };
  const pickWatchlist = async () => {
    const names = watchlists.names ?? (await watchlists.load());
    if (names.length === 0) {
      toast.info(NO_WATCHLIST);
      return;
    }
    const kept = options.watchlistName && names.includes(options.watchlistName) ? options.watchlistName : names[0];
    await chooseWatchlist(kept);
  };
  return (
    <div className="kp-rt-options" aria-label="Running trade stocks">
      <label>
        <input type="radio" name="rt-option" checked={options.type === "all"} onChange={() => onChange({ type: "all", value: "" })} /> All
      </label>
      <label>
        <input type="radio" name="rt-option" checked={options.type === "portfolio"} onChange={() => onChange({ type: "portfolio", value: "" })} /> Portfolio
      </label>
      <label>
        <input type="radio" name="rt-option" disabled={watchlists.loading} checked={options.type === "watchlist"} onChange={() => void pickWatchlist()} /> Watchlist
      </label>
      {options.type === "watchlist" && (watchlists.names?.length ?? 0) > 0 && (
        <PickList
          label="Watchlist"
          value={options.watchlistName ?? ""}
          options={(watchlists.names ?? []).map((name) => ({ value: name, label: name }))}
          onChange={(name) => void chooseWatchlist(name)}
        />
      )}
      <label>
        <input type="radio" name="rt-option" checked={options.type === "single"} onChange={() => onChange({ type: "single", value: options.type === "single" ? options.value : "" })} /> Stock(s)
      </label>
      {options.type === "single" && (
        <SearchStockCode
          isMulti
          stockOnly
          autoFocus
          placeholder="Stock Code"
          selectProps={{
            defaultInputValue: picked,
            onChange: (v) => onChange({ type: "single", value: (Array.isArray(v) ? v : v ? [v] : []).map((s: StockItem) => s.value).join("|") }),
          }}
        />
      )}
    </div>
  );
}

/** The user's watchlist names, asked once the options are first opened. */
function useWatchlistChoices(): WatchlistChoices {
  const [names, setNames] = useState<string[] | null>(null);
  const [loading, setLoading] = useState(false);
  const load = async () => {
    setLoading(true);
    try {
      const got = namesOf(await getWatchlistNames<NamesAnswer>());
      setNames(got);
      return got;
    } catch (e) {
      console.error("Failed to read the watchlists:", e);
      return [];
    } finally {
      setLoading(false);
    }
  };
  return { names, loading, load };
}

// A big trade's fill class, by the lot or value threshold set.
const fill = (r: TradeRow, amount: number, threshold: number | undefined) => {
  const f = bigTradeFill(r, amount, threshold);
  return f ? `kp-fill-${f}` : undefined;
};
// A broker code in its colour (foreign or domestic), or a dash.
const broker = (code: string, type: string): LiveCell => {
  const b = brokerText(code, type);
  return b ? { text: b.text, color: b.foreign ? "#B46AAB" : "#A4CEF4" } : { text: "-", color: "#8C8C8C" };
};
const hasBroker = (r: TradeRow) => (r.buyerType && !r.buyerType.startsWith("-")) || (r.sellerType && !r.sellerType.startsWith("-"));
const shownRows = (s: LiveTradeState) => s.liveTradeData.filter((r) => passesFilter(r, s.filter, s.filterStocks));

/** The running trade's columns: the big-trade marks by the thresholds set, the broker columns when shown. */
export function liveTradeColumns(bigLot: number | undefined, bigValue: number | undefined, shownBrokers: boolean): LiveColumn<TradeRow>[] {
  // The sizes hold the cells' (narrower) padding and sum to less than the frame's 398 px: the table
  // fits it whole, with no sideways scroll and so no pinned cells to draw, and a six-figure value
  // or a signed percentage is not cut.
  return [
    { id: "time", header: "Time", size: 66, cell: (row) => ({ text: addColonEveryTwoCharacters(row.time.replace(/\D/g, "")), bold: true, center: true }) },
    { id: "code", header: "Code", size: 48, cell: (row) => ({ text: row.code, bold: true, color: getColorByDependency(row.change, 0) }) },
    { id: "price", header: "Price", size: 54, cell: (row) => ({ text: toThousandFormat(row.price), bold: true, color: getColorByDependency(row.change, 0) }) },
    {
      id: "changePercent",
      header: "%Chg",
      size: 56,
      cell: (row) => {
        const n = Number(row.changePercent) || 0;
        return { text: `${n > 0 ? "+" : ""}${n.toFixed(2)}%`, color: getColorByDependency(n, 0) };
      },
    },
    { id: "lot", header: "Lot", size: 52, cell: (row) => ({ text: toThousandFormat(row.lot), bold: true, className: fill(row, row.lot, bigLot), color: sideColour(row.action), block: true }) },
    { id: "value", header: "Val", size: 60, cell: (row) => ({ text: formatNumber(row.value), className: fill(row, row.value, bigValue), color: sideColour(row.action), block: true }) },
    ...(shownBrokers
      ? ([
          { id: "buyer", header: "Buyer", size: 50, cell: (row) => broker(row.buyerCode, row.buyerType) },
          { id: "seller", header: "Seller", size: 50, cell: (row) => broker(row.sellerCode, row.sellerType) },
        ] as LiveColumn<TradeRow>[])
      : []),
    { id: "action", header: "B/S", size: 32, cell: (row) => ({ text: row.action.toLowerCase(), bold: true, color: sideColour(row.action) }) },
    { id: "board", header: "Brd", size: 26, cell: (row) => ({ text: row.board, bold: true, color: row.board === "NG" ? "#FF8C00" : undefined }) },
  ];
}

// The newest row of a loaded page stands out.
const tradeRowClass = (r: TradeRow) => (r.index === 0 ? "kp-live-first" : "");

export default function LiveTradeWidget({ record }: WidgetComponentProps) {
  const saved = (record.item_data as { filter?: LiveTradeOptions } | null)?.filter;
  const [options, setOptions] = useState<LiveTradeOptions>(saved && typeof saved.type === "string" ? saved : { type: "all", value: "" });
  const [filterOpen, setFilterOpen] = useState(false);
  const watchlists = useWatchlistChoices();
  // The rows themselves go to the table without a render (rowSource below).
  const s = useLiveTradeStore(
    useShallow((t) => ({
      filter: t.filter,
      filterStocks: t.filterStocks,
      isPlaying: t.isPlaying,
      loading: t.loading,
      highlightBigLot: t.highlightBigLot,
      highlightBigValue: t.highlightBigValue,
      setMaxRowFromHeight: t.setMaxRowFromHeight,
      pause: t.pause,
    })),
  );
  const state = useTradeStatusStore((t) => t.tradeStatus.state);
  const active = useTradeStatusStore((t) => t.tradeStatus.active);
  const wrap = useRef<HTMLDivElement>(null);
  const ignoreScroll = useRef(false);
  const height = record.height || 556;

  useEffect(() => s.setMaxRowFromHeight(height), [height, active, s.filter]); // eslint-disable-line react-hooks/exhaustive-deps

  // The chosen stocks start it again; leaving ends this window's stream. The portfolio's stocks
  // follow the shared positions.
  const account = useAccountStore((a) => a.currentUserId);
  const heldKey = useStockPositionStore((p) => (p.assetAllocationdata[account] ?? []).map((r) => r.instrCode).join("|"));
  const optionKey = `${options.type}|${options.value}|${options.watchlistName ?? ""}|${options.type === "portfolio" ? `${account}|${heldKey}` : ""}`;
  useEffect(() => {
    const store = useLiveTradeStore.getState();
    let gone = false;
    store.setMaxRowFromHeight(height);
    const codes = options.value.split("|").filter(Boolean);
    if (options.type === "single") void store.setStocks(codes.length ? "single" : "all", codes);
    else if (options.type === "all") void store.setStocks("all", []);
    // An empty watchlist shows no trades at all.
    else if (options.type === "watchlist" && (codes.length || options.watchlistName)) void store.setStocks("watchlist", codes.length ? codes : [NO_STOCK]);
    else if (options.type === "portfolio") {
      portfolioStocks(account, heldKey.split("|").filter(Boolean)).then(
        (held) => !gone && void useLiveTradeStore.getState().setStocks("portfolio", held.length ? held : [NO_STOCK]),
        (e: unknown) => console.error("Failed to read the portfolio's stocks:", e),
      );
    }
    return () => {
      gone = true;
      useLiveTradeStore.getState().unsubscribeLiveTrade();
    };
  }, [optionKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // Closing the widget gives the native filter back its default.
  useEffect(
    () => () => {
      setLiveTradeFilter({ action: "all", board: "all", priceRange: {}, priceChange: {} }, []).catch((e: unknown) => console.error("set_live_trade_filter", e));
    },
    [],
  );

  // Outside a session the broker columns show where a row names a broker.
  const withBrokers = !isMarketOpen(state);
  const shownBrokers = useLiveTradeStore((t) => withBrokers && t.liveTradeData.some((r) => hasBroker(r) && passesFilter(r, t.filter, t.filterStocks)));
  // The shown rows, handed on as the store changes (once per frame of the stream's batches).
  const rowSource = useCallback<RowSource<TradeRow>>((draw) => {
    let last: LiveTradeState | null = null;
    const take = (t: LiveTradeState) => {
      if (last && last.liveTradeData === t.liveTradeData && last.filter === t.filter && last.filterStocks === t.filterStocks) return;
      last = t;
      draw(shownRows(t));
    };
    take(useLiveTradeStore.getState());
    return useLiveTradeStore.subscribe(take);
  }, []);

  const chooseOptions = (o: LiveTradeOptions) => {
    setOptions(o);
    useWidgetStore.getState().updateItemData({ ...(record.item_data as object | null), filter: o }, record.id);
  };
  // The followed watchlist's stocks change with the list (an add, a remove, emptying it): the
  // stream ends and starts again on the list's stocks.
  const choose = useRef(chooseOptions);
  choose.current = chooseOptions;
  useEffect(() => {
    const { type, value, watchlistName } = options;
    if (type !== "watchlist" || !watchlistName) return;
    return followWatchlist(watchlistName, (entries) => {
      const now = stockCodesOf(entries).join("|");
      if (now !== value) choose.current({ type, value: now, watchlistName });
    });
  }, [options]);

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    if (ignoreScroll.current) {
      ignoreScroll.current = false;
      return;
    }
    const el = e.currentTarget;
    const store = useLiveTradeStore.getState();
    store.pause();
    const last = store.liveTradeData.at(-1);
    if (el.scrollHeight - el.scrollTop - el.clientHeight <= PAGE_IN_PX && !store.loading && !store.isPlaying && !store.isReachEnd && last) {
      void store.fetchLiveTradeMore(last.tradeNo);
    }
  };
  const play = async () => {
    const store = useLiveTradeStore.getState();
    store.setMaxRowFromHeight(height);
    const table = wrap.current?.querySelector<HTMLElement>(".kp-table-container");
    if (table && table.scrollTop !== 0) {
      ignoreScroll.current = true;
      table.scrollTop = 0;
    }
    await store.play();
  };

  // Made again only when what the cells show changes.
  const bigLot = s.highlightBigLot;
  const bigValue = s.highlightBigValue;
  const columns = useMemo(() => liveTradeColumns(bigLot, bigValue, shownBrokers), [bigLot, bigValue, shownBrokers]);
  const someStocks = options.type !== "all" && s.filterStocks.some((c) => c !== "---");

  return (
    <Widget id={record.id} title="Running Trade" width={record.width || 380} height={height} minWidth={380} minHeight={556}>
      <div className="kp-rt" data-testid="running-trade">
        <div className="kp-rt-bar">
          <Popover
            label="Options"
            onOpenChange={(open) => {
              if (open && watchlists.names === null && !watchlists.loading) void watchlists.load();
            }}
            trigger={
              <button type="button" className={someStocks ? "kp-rt-dot" : ""} data-testid="rt-options" aria-busy={watchlists.loading}>
                {watchlists.loading ? <LoadingSpinner size={12} /> : "Options"}
              </button>
            }
          >
            <OptionsPanel options={options} onChange={chooseOptions} watchlists={watchlists} />
          </Popover>
          <Popover
            label="Filter"
            open={filterOpen}
            onOpenChange={setFilterOpen}
            trigger={
              <button type="button" className={filterChanged(s.filter) || s.highlightBigLot || s.highlightBigValue ? "kp-rt-dot" : ""} data-testid="rt-filter">
                Filter
              </button>
            }
          >
            <FilterPanel onDone={() => setFilterOpen(false)} />
          </Popover>
          {s.isPlaying ? (
            <button type="button" disabled={s.loading} onClick={() => s.pause()}>
              Pause
            </button>
          ) : (
            <button type="button" disabled={s.loading} onClick={() => void play()}>
              Play
            </button>
          )}
          <span className="kp-rt-state" data-testid="rt-state">
            {s.isPlaying ? "Live" : "Paused"}
          </span>
        </div>
        <div className="kp-rt-table" ref={wrap}>
          <LiveTable
            columns={columns}
            rows={rowSource}
            rowClass={tradeRowClass}
            rowHeight={20}
            pinned={["time", "code"]}
            isLoading={s.loading}
            emptyText={s.filterStocks[0] === NO_STOCK ? (options.type === "portfolio" ? "No stock in the portfolio" : "No stock in this watchlist") : "No trades yet"}
            onScroll={onScroll}
          />
        </div>
      </div>
    </Widget>
  );
}

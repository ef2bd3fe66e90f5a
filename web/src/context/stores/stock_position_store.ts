// The stock positions of each trading account, shared between windows: the portfolio, the order
// widgets and the allocation read them. The core prices the positions at their latest prices; the
// page keeps every figure live from the last-price stream (useLivePositions) and reloads the lists
// when the account's positions change (accountFiguresReactions).
import { useEffect, useMemo } from "react";

import { useAuthStore } from "../auth/auth_store";
import { decodeClaims, filterAccounts } from "../auth/user_info";
import type { Reactions } from "./reactions";
import { emit } from "../../libraries/core";
import { reloadTradingAccountsCash, TRADING_ACCOUNT_LETTERS } from "./cash_position_store";
import { refreshStockAlerts } from "./stock_alert_store";
import { pageStore } from "./store_kit";
import { useStreams } from "./use_stream";
import { getFormattedAllAccStockPos, getStockPortfolioAssetAllocation, postPortofolioSettlementSchedule } from "../../libraries/commands.generated";

export interface LatestPrice {
  boardcode: string;
  secCode: string;
  last: number;
  change: number;
  changepct: number;
  prev: number;
}

/** One position as the views show it; amounts in rupiah, quantities in shares. */
export interface PositionRow {
  instrCode: string;
  instrQty: number;
  sellQty: number;
  avgPrice: number;
  reffPrice: number;
  eqMkt: number;
  buy_value: number;
  uglv: number;
  glpct: number;
  pct: number;
  gainLoss: number;
  latestPrice: LatestPrice | null;
}

/** The priced position as the core answers it. */
interface FormattedPosition {
  instrCode: string;
  sellQty: number;
  avgPrice: number;
  reffPrice: number;
  gainLoss: number;
  instrQty: number;
  eqMkt: number;
  pct: number;
  uglv: number;
  glpct: number;
  buy_value: number;
  latestPrice: { boardCode: string; secCode: string; last: number; change: number; changePct: number; prev: number } | null;
}

interface AllocationRow {
  instrCode: string;
  avgPrice: number;
  instrQty: number;
  latestPrice: LatestPrice | null;
}

type AllocationAnswer = { StockPortfolio: { assetAllocationList: AllocationRow[] } } | { Json: unknown };

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The row's figures at the price `last`; `shares` is what gainLoss counts (sellQty or instrQty). */
export function priced(row: Omit<PositionRow, "eqMkt" | "uglv" | "glpct" | "pct" | "gainLoss" | "buy_value">, last: number, shares: number): PositionRow {
  const buy = row.instrQty * row.avgPrice;
  const eqMkt = row.instrQty * last;
  const uglv = eqMkt - buy;
  const glpct = buy === 0 ? 0 : (uglv / buy) * 100;
  return {
    ...row,
    reffPrice: last,
    eqMkt,
    buy_value: buy,
    uglv,
    glpct: Number.isFinite(glpct) ? glpct : 0,
    pct: row.avgPrice === 0 ? 0 : (last - row.avgPrice) / row.avgPrice,
    gainLoss: (row.avgPrice - last) * shares,
  };
}

function fromFormatted(p: FormattedPosition): PositionRow {
  const lp = p.latestPrice;
  return {
    instrCode: p.instrCode,
    instrQty: num(p.instrQty),
    sellQty: num(p.sellQty),
    avgPrice: num(p.avgPrice),
    reffPrice: num(p.reffPrice),
    eqMkt: num(p.eqMkt),
    buy_value: num(p.buy_value),
    uglv: num(p.uglv),
    glpct: num(p.glpct),
    pct: num(p.pct),
    gainLoss: num(p.gainLoss),
    latestPrice: lp ? { boardcode: lp.boardCode, secCode: lp.secCode, last: lp.last, change: lp.change, changepct: lp.changePct, prev: lp.prev } : null,
  };
}

function fromAllocation(a: AllocationRow): PositionRow {
  const base = { instrCode: a.instrCode, instrQty: num(a.instrQty), sellQty: num(a.instrQty), avgPrice: num(a.avgPrice), reffPrice: 0, latestPrice: a.latestPrice };
  return priced(base, num(a.latestPrice?.last), base.instrQty);
}

/** A last-price message of the stream. */
export interface LastPriceTick {
  seccode?: string;
  boardcode?: string;
  last?: number;
  change?: number;
  changepct?: number;
  prev?: number;
}

/** The rows after one last-price message: every row of that stock repriced. */
export function applyTick(rows: PositionRow[], tick: LastPriceTick, shares: (r: PositionRow) => number): PositionRow[] {
  const code = String(tick.seccode ?? "");
  const last = num(tick.last);
  if (!code || last <= 0 || !rows.some((r) => r.instrCode === code)) return rows;
  return rows.map((r) => {
    if (r.instrCode !== code) return r;
    const latestPrice: LatestPrice = {
      boardcode: String(tick.boardcode ?? r.latestPrice?.boardcode ?? ""),
      secCode: code,
      last,
      change: num(tick.change),
      changepct: num(tick.changepct),
      prev: num(tick.prev ?? r.latestPrice?.prev),
    };
    return { ...priced(r, last, shares(r)), latestPrice };
  });
}

export interface StockPositionState {
  stockPosData: Record<string, PositionRow[]>;
  assetAllocationdata: Record<string, PositionRow[]>;
  fetchStockPos(account: string): Promise<void>;
  applyLastPrices(ticks: LastPriceTick[]): void;
  getByClientCode(account: string): PositionRow[];
  getByClientCodeAndStockCode(account: string, stock: string): PositionRow | undefined;
  getAllocByClientCode(account: string): PositionRow[];
}

const NONE: PositionRow[] = [];

/** The asset-allocation rows of every account. */
export const heldAllocationRows = (): PositionRow[] => Object.values(useStockPositionStore.getState().assetAllocationdata).flat();

export const useStockPositionStore = pageStore<StockPositionState>({ name: "stock_position_state", share: true }, (set, get) => ({
  stockPosData: {},
  assetAllocationdata: {},
  async fetchStockPos(account) {
    try {
      const allocation = await getStockPortfolioAssetAllocation<AllocationAnswer>(account);
      const formatted = await getFormattedAllAccStockPos<FormattedPosition[]>(account);
      const alloc = "StockPortfolio" in allocation ? allocation.StockPortfolio.assetAllocationList.map(fromAllocation) : [];
      set({
        stockPosData: { ...get().stockPosData, [account]: formatted.map(fromFormatted) },
        assetAllocationdata: { ...get().assetAllocationdata, [account]: alloc },
      });
    } catch (e) {
      console.error("Failed invoke get stock portfolio asset allocation", e);
      return;
    }
    // The price-movement lists follow the held stocks.
    void refreshStockAlerts(heldAllocationRows());
  },
  applyLastPrices(ticks) {
    let { stockPosData, assetAllocationdata } = get();
    const before = { stockPosData, assetAllocationdata };
    for (const tick of ticks) {
      stockPosData = Object.fromEntries(Object.entries(stockPosData).map(([a, rows]) => [a, applyTick(rows, tick, (r) => r.sellQty)]));
      assetAllocationdata = Object.fromEntries(Object.entries(assetAllocationdata).map(([a, rows]) => [a, applyTick(rows, tick, (r) => r.instrQty)]));
    }
    const changed = (x: Record<string, PositionRow[]>, y: Record<string, PositionRow[]>) => Object.keys(x).some((k) => x[k] !== y[k]);
    if (changed(stockPosData, before.stockPosData) || changed(assetAllocationdata, before.assetAllocationdata)) set({ stockPosData, assetAllocationdata });
  },
  getByClientCode: (account) => get().stockPosData[account] ?? NONE,
  getByClientCodeAndStockCode: (account, stock) => get().stockPosData[account]?.find((r) => r.instrCode === stock),
  getAllocByClientCode: (account) => get().assetAllocationdata[account] ?? NONE,
}));

// ---- the settlement schedule ----

/** One day of the schedule; the first is today (T+0). */
export interface SettlementDay {
  date: string;
  deposit: number;
  net: number;
  outstanding: number;
  payable: number;
  receive: number;
  settlepos: number;
  withdraw: number;
  overdue: number;
  netcash: number;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "16-12-2026" or "16-Dec-2026" as "16-Dec-2026"; another text as it is. */
function dayText(text: string): string {
  const m = /^(\d{2})-(\d{2})-(\d{4})$/.exec(text);
  return m ? `${m[1]}-${MONTHS[Number(m[2]) - 1] ?? m[2]}-${m[3]}` : text;
}

export function settlementDays(json: unknown): SettlementDay[] {
  const list = (json as { settlement?: unknown } | null)?.settlement;
  if (!Array.isArray(list)) return [];
  return list.map((e: Record<string, unknown>, i) => ({
    date: `T+${i} (${dayText(String(e.date ?? ""))})`,
    deposit: num(e.deposit),
    net: num(e.net),
    outstanding: num(e["outstanding/cash"]),
    payable: num(e.payable),
    receive: num(e.receive),
    settlepos: num(e.settlepos),
    withdraw: num(e.withdraw),
    overdue: num(e.overdue),
    netcash: num(e.netcash),
  }));
}

export interface SettlementState {
  new_settlement_schedule: SettlementDay[];
  getNewSettlementSchedule(account: string): Promise<void>;
}

export function signedInUserName(): string {
  try {
    return decodeClaims(useAuthStore.getState().userAccessToken).preferred_username ?? "";
  } catch {
    return "";
  }
}

export const useSettlementScheduleStore = pageStore<SettlementState>({ name: "settlement_schedule_state", share: true }, (set) => ({
  new_settlement_schedule: [],
  async getNewSettlementSchedule(account) {
    if (!account) return;
    try {
      const answer = await postPortofolioSettlementSchedule<{ Json?: unknown }>(signedInUserName(), "settlementv2", account);
      if (answer && "Json" in answer) set({ new_settlement_schedule: settlementDays(answer.Json) });
    } catch (e) {
      console.error("Settlement Schedule Error: ", e);
    }
  },
}));

// ---- the page-wide reloads ----

function tradingAccounts(): string[] {
  try {
    return filterAccounts(decodeClaims(useAuthStore.getState().userAccessToken).list_acc, TRADING_ACCOUNT_LETTERS);
  } catch {
    return []; // not signed in
  }
}

function reloadPositions(): void {
  for (const account of tradingAccounts()) void useStockPositionStore.getState().fetchStockPos(account);
}

/** The broker's settling time after an order action before the figures are read again. */
export const REFRESH_POSITION_DELAY_MS = 5_000;
const SETTLEMENT_RELOAD_MS = 3_600_000;

const reloadSchedule = (account: string) => void useSettlementScheduleStore.getState().getNewSettlementSchedule(account);

let pendingRefresh: ReturnType<typeof setTimeout> | undefined;
function cancelRefresh(): void {
  clearTimeout(pendingRefresh);
  pendingRefresh = undefined;
}

/**
 * What keeps the positions, the cash and the settlement schedule fresh while the layout stands:
 * a position-stream message (a fill) reloads positions and cash at once and tells the ladder;
 * "RefreshPosition" (after an order action) does so 5 s after the last of a burst; a trade message
 * reloads the schedule, as does every hour; "RefreshStockPos" the positions, "RefreshCashPos" and
 * "PostMFTransaction" the cash.
 */
export const accountFiguresReactions: Reactions = {
  streams: {
    subscribe_position: () => {
      cancelRefresh();
      reloadPositions();
      reloadTradingAccountsCash();
      void emit("RefreshOrderListFast");
    },
    subscribe_trade: (_message, account) => reloadSchedule(account),
  },
  events: {
    RefreshStockPos: reloadPositions,
    RefreshCashPos: reloadTradingAccountsCash,
    PostMFTransaction: reloadTradingAccountsCash,
    RefreshPosition: () => {
      cancelRefresh();
      pendingRefresh = setTimeout(() => {
        pendingRefresh = undefined;
        reloadPositions();
        reloadTradingAccountsCash();
        void emit("RefreshOrderListFast");
      }, REFRESH_POSITION_DELAY_MS);
    },
  },
  forAccount(account) {
    reloadSchedule(account);
    const timer = setInterval(() => reloadSchedule(account), SETTLEMENT_RELOAD_MS);
    return () => clearInterval(timer);
  },
  closed: cancelRefresh,
};

/** Loads the positions when the layout opens; the reactions above keep them fresh. */
export function usePositionReloads(): void {
  useEffect(() => reloadPositions(), []);
}

/** Keeps every held stock's figures at the stream's last price while the layout is open. */
export function useLivePositions(): void {
  const data = useStockPositionStore((s) => s.stockPosData);
  const codes = useMemo(() => [...new Set(Object.values(data).flatMap((rows) => rows.map((r) => r.instrCode)))].filter(Boolean).sort().join(","), [data]);
  const streams = useMemo(() => (codes ? codes.split(",").map((stockCode) => ({ stockCode })) : []), [codes]);
  useStreams<LastPriceTick>("subscribe_lastprice", streams, (batch) => useStockPositionStore.getState().applyLastPrices(batch), 250);
}

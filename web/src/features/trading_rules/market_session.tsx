// The market session at the footer's right end: the exchange's trading state, followed on its stream
// and checked each minute against the exchange's status, which also tells when the day's special
// stock lists are stale (they are fetched again after 09:00 of a new market day).
import { useEffect } from "react";

import { GREEN, RED, YELLOW } from "../../components/layout/footer_colours";
import { useCorpActionStockListStore, useSuspendStockListStore, useSyariahStockListStore } from "../../context/stores/stock_list_stores";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useStream } from "../../context/stores/use_stream";
import { scheduleAlignedInterval } from "../../libraries/helpers";
import { getMarketStatus } from "./api/market_status";
import { getTradingSession } from "../../libraries/trading_session";

const SESSIONS: ReadonlyArray<[readonly string[], string, string]> = [
  [["PRE_OPENING", "PRE_OPEN_MATCHING", "PRE_OPEN_NO_CANCEL"], "Pre Opening", YELLOW],
  [["OPEN_SESSION_1", "OPEN_SESSION_2"], "Market Open", GREEN],
  [["PRE_CLOSING", "PRE_CLOSE_MATCHING", "PRE_CLOSE_NO_CANCEL"], "Pre Closing", YELLOW],
  [["BREAK"], "Market Break", RED],
  [["POST_TRADING"], "Post Trading", YELLOW],
  [["CLOSED"], "Market Closed", RED],
];

export function sessionLook(state: string): { label: string; colour: string } {
  const row = SESSIONS.find(([states]) => states.includes(state));
  return row ? { label: row[1], colour: row[2] } : { label: "", colour: YELLOW };
}

/** 09:00 local time of the market day in `time`; NaN when the time cannot be read. */
function nineOClock(time: string): number {
  const day = new Date(String(time).replace(" ", "T"));
  if (Number.isNaN(day.getTime())) return Number.NaN;
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 9, 0, 0).getTime();
}

async function checkMarket(): Promise<void> {
  try {
    const status = await getMarketStatus();
    const nine = nineOClock(status?.time ?? "");
    const stale = (last: number | null) => Number.isFinite(nine) && nine > (last ?? 0);
    if (stale(useSuspendStockListStore.getState().lastFetch)) void useSuspendStockListStore.getState().getSuspendStockList();
    if (stale(useSyariahStockListStore.getState().lastFetch)) void useSyariahStockListStore.getState().getSyariahStockList();
    if (stale(useCorpActionStockListStore.getState().lastFetch)) void useCorpActionStockListStore.getState().getCorporateActionStockList();
    const trade = useTradeStatusStore.getState();
    trade.setTradeStatus({ ...status, state: trade.tradeStatus.state });
    const session = await getTradingSession("tradingSession");
    if (typeof session?.state === "string") trade.setTradeStatus({ state: session.state });
  } catch (e) {
    console.error("Failed to check market status:", e);
  }
}

const NO_ARGS = {};

export function MarketSession() {
  const state = useTradeStatusStore((s) => s.tradeStatus.state);
  useStream<{ state?: string } | null>("subscribe_tradingsession", NO_ARGS, (batch) => {
    for (const m of batch) if (typeof m?.state === "string") useTradeStatusStore.getState().setTradeStatus({ state: m.state });
  });
  useEffect(() => {
    void checkMarket();
    return scheduleAlignedInterval(() => void checkMarket(), 1);
  }, []);
  const look = sessionLook(state);
  return (
    <span data-testid="market-session" className="kp-footer-item">
      <span style={{ color: look.colour }}>●</span> {look.label}
    </span>
  );
}

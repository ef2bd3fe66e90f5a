// Price-movement notices: while the market trades and the switch is on, a watched stock (a
// watchlist's or a holding) that has moved 3 % or more either way since the previous close is
// notified once per direction; it is notified again only after crossing to the other side.
import { useEffect, useMemo, useState } from "react";

import { useLoginStore } from "../../context/auth/auth_stores";
import { useNotifiedStockAlertStore, useStockAlertStore, type NotifiedStockAlert } from "../../context/stores/stock_alert_store";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useStreams } from "../../context/stores/use_stream";
import { exchangeDayStart } from "../../libraries/exchange_day";
import { numbeWithPercentage } from "../../libraries/format";
import { emitNotification, getMarketinfoLatestpriceList } from "../../libraries/commands.generated";

/** A watched stock's change since the previous close, in percent, and its last price. */
export interface Movement {
  stockCode: string;
  change: number;
  price: number;
}

export interface MovementNotice {
  title: string;
  body: string;
}

export const MOVEMENT_THRESHOLD_PCT = 3;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number.isFinite(Number(v)) ? Number(v) : 0);

/** The notices owed for `moves` and the user's memory after them. */
export function priceMovementNotices(moves: readonly Movement[], memory: readonly NotifiedStockAlert[], now: number): { notices: MovementNotice[]; memory: NotifiedStockAlert[] } {
  const candidates = moves.filter((m) => m.change >= MOVEMENT_THRESHOLD_PCT || m.change <= -MOVEMENT_THRESHOLD_PCT);
  const notices: MovementNotice[] = [];
  const marked: NotifiedStockAlert[] = [];
  // A move is against the previous close: what was notified on an earlier exchange day is forgotten.
  const dayStart = exchangeDayStart(now);
  const kept = memory.filter((e) => e.timestamp >= dayStart);
  for (const m of candidates) {
    const upDown = m.change >= 0 ? "up" : "down";
    const before = kept.find((e) => e.stockCode === m.stockCode);
    if (!before || before.upDown !== upDown) {
      notices.push({ title: "Price Movement", body: `${m.stockCode} has moved ${numbeWithPercentage(m.change, true, true, true)} to ${m.price}` });
    }
    marked.push({ stockCode: m.stockCode, upDown, timestamp: now });
  }
  const codes = new Set(candidates.map((m) => m.stockCode));
  return { notices, memory: [...kept.filter((e) => !codes.has(e.stockCode)), ...marked] };
}

/** The rows of `get_marketinfo_latestprice_list`'s answer. */
export function movementsOf(answer: unknown): Movement[] {
  const rows = (answer as { curMsgInfo?: unknown } | null)?.curMsgInfo;
  if (!Array.isArray(rows)) return [];
  return rows.flatMap((r: { latestPrice?: { secCode?: unknown; changePct?: unknown; last?: unknown } }) => {
    const p = r?.latestPrice;
    return p && p.secCode ? [{ stockCode: String(p.secCode), change: num(p.changePct), price: num(p.last) }] : [];
  });
}

interface LastPriceTick {
  seccode?: string;
  changepct?: number;
  last?: number;
}

/** The moves after the stream's messages: each message sets its stock's change and price. */
export function applyMovementTicks(moves: Movement[], ticks: readonly LastPriceTick[]): Movement[] {
  let next = moves;
  for (const t of ticks) {
    const i = next.findIndex((m) => m.stockCode === t.seccode);
    if (i < 0) continue;
    const m = { ...next[i], change: t.changepct === undefined ? next[i].change : num(t.changepct), price: t.last === undefined ? next[i].price : num(t.last) };
    if (m.change === next[i].change && m.price === next[i].price) continue;
    next = [...next.slice(0, i), m, ...next.slice(i + 1)];
  }
  return next;
}

export function usePriceMovementNotifier(): void {
  const watchlist = useStockAlertStore((s) => s.watchlist);
  const portfolio = useStockAlertStore((s) => s.portfolio);
  const codes = useMemo(() => [...new Set([...watchlist, ...portfolio])].sort().join(","), [watchlist, portfolio]);
  const [moves, setMoves] = useState<Movement[]>([]);

  useEffect(() => {
    setMoves([]);
    if (!codes) return;
    let live = true;
    getMarketinfoLatestpriceList(codes.split(",")).then(
      (answer) => live && setMoves(movementsOf(answer)),
      (e: unknown) => console.error("Failed invoke get marketinfo latestprice list", e),
    );
    return () => {
      live = false;
    };
  }, [codes]);
  const streams = useMemo(() => (codes ? codes.split(",").map((stockCode) => ({ stockCode })) : []), [codes]);
  useStreams<LastPriceTick>("subscribe_lastprice", streams, (batch) => setMoves((m) => applyMovementTicks(m, batch)));

  useEffect(() => {
    if (moves.length === 0) return;
    const alerts = useNotifiedStockAlertStore.getState();
    if (!alerts.showNotification || !useTradeStatusStore.getState().isMarketTime()) return;
    const user = useLoginStore.getState().userid ?? "";
    const { notices, memory } = priceMovementNotices(moves, alerts.notified[user] ?? [], Date.now());
    for (const payload of notices) void emitNotification(payload).catch((e: unknown) => console.error("Failed emitting price movement", e));
    alerts.setNotified(user, memory);
  }, [moves]);
}

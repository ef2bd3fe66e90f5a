// The exchange's trading state as the market session reports it, and the tests built on it.
import { pageStore } from "./store_kit";

export interface TradeStatus {
  active: boolean;
  board: string;
  desc: string;
  instrument: string;
  msgtype: string;
  /** The exchange time as HHMMSS digits. */
  servertime: string | number;
  source: string;
  status: string;
  time: string;
  state: string;
}

export const INITIAL_TRADE_STATUS: TradeStatus = {
  active: false,
  board: "RG",
  desc: "",
  instrument: "",
  msgtype: "",
  servertime: "",
  source: "",
  status: "",
  time: "",
  state: "",
};

const PRE_CLOSE = ["PRE_CLOSING", "PRE_CLOSE_NO_CANCEL", "PRE_CLOSE_MATCHING"];

export const isMarketOpen = (state: string) => state !== "BREAK" && state !== "CLOSED";

export function isMarketTime(status: Pick<TradeStatus, "state" | "servertime">, useBreak = false, excludePreSession = false) {
  const { state } = status;
  if (state === "POST_TRADING" || state === "CLOSED") return false;
  if (!useBreak && !excludePreSession) return state !== "BREAK";
  if (useBreak && !excludePreSession) return true;
  if (PRE_CLOSE.includes(state)) return false;
  if (!useBreak) return true;
  if (state !== "BREAK") return true;
  const t = Number(status.servertime);
  return t > 90000 && t <= 160000;
}

export interface TradeStatusState {
  tradeStatus: TradeStatus;
  setTradeStatus(status: Partial<TradeStatus>): void;
  setActive(active: boolean): void;
  isMarketOpen(): boolean;
  isMarketTime(useBreak?: boolean, excludePreSession?: boolean): boolean;
}

export const createTradeStatusStore = () =>
  pageStore<TradeStatusState>(
    { name: "trade_status_state", share: { partialize: (s) => ({ tradeStatus: s.tradeStatus }) } },
    (set, get) => ({
      tradeStatus: INITIAL_TRADE_STATUS,
      setTradeStatus: (status) => set((s) => ({ tradeStatus: { ...s.tradeStatus, ...status } })),
      setActive: (active) => set((s) => ({ tradeStatus: { ...s.tradeStatus, active } })),
      isMarketOpen: () => isMarketOpen(get().tradeStatus.state),
      isMarketTime: (useBreak = false, excludePreSession = false) =>
        isMarketTime(get().tradeStatus, useBreak, excludePreSession),
    }),
  );

export const useTradeStatusStore = createTradeStatusStore();

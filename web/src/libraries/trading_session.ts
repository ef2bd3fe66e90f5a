// The exchange's trading session (its state and the exchange time), which the footer shows and the order
// actions ask before changing an order: `get_trading_session`.
import { invoke } from "./core";

export interface TradingSession {
  state?: string;
  /** The exchange time as HHMMSS digits. */
  ntime?: number | string;
}

export const getTradingSession = (paramType: string) => invoke<TradingSession>("get_trading_session", { paramType });

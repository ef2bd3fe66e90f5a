// The exchange's trading session (its state and the exchange time): `get_trading_session`.
import { invoke } from "../../../libraries/core";

export interface TradingSession {
  state?: string;
  /** The exchange time as HHMMSS digits. */
  ntime?: number | string;
}

export const getTradingSession = (paramType: string) => invoke<TradingSession>("get_trading_session", { paramType });

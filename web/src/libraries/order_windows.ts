// Whether the exchange takes a withdrawal or an amendment of an order now, asked of the trading
// session at the moment of the request.
import { getTradingSession, type TradingSession } from "./trading_session";

const NO_CANCEL = ["PRE_OPEN_NO_CANCEL", "PRE_CLOSE_NO_CANCEL"];

async function tradingSession(): Promise<TradingSession | null> {
  try {
    return await getTradingSession("tradingsession");
  } catch {
    return null;
  }
}

/** Asks the server; a failed request allows the withdrawal. */
export async function canWithdraw(): Promise<boolean> {
  const s = await tradingSession();
  return !(s && NO_CANCEL.includes(String(s.state)));
}

/** Asks the server; a failed request allows the amendment. */
export async function canAmend(): Promise<boolean> {
  const s = await tradingSession();
  if (!s) return true;
  if (NO_CANCEL.includes(String(s.state))) return false;
  if (s.state === "BREAK") {
    const t = Number(s.ntime);
    if (t <= 100000 || t >= 140000) return false;
  }
  return true;
}

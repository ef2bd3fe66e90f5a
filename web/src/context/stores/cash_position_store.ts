// The cash position of each account (get_account_cash_position), shared between windows: the
// portfolio, order, fund and withdrawal views all read it. The layout keeps the trading accounts'
// fresh (useTradingAccountsCash).
import { useEffect } from "react";

import { useAuthStore } from "../auth/auth_store";
import { decodeClaims, filterAccounts } from "../auth/user_info";
import { maskUserId } from "../../libraries/format";
import { pageStore } from "./store_kit";
import { getAccountCashPosition } from "../../libraries/commands.generated";

/** The first entry of accCashPosInfo; the members the views read, the rest passed on as received. */
export interface CashPosition {
  accno: string;
  cashonhand: number;
  tradingLimit: number;
  cashBalance: number;
  bonds: number;
  mfBuyingPower: number;
  cashAvailForWithdraw: number;
  rratio: number;
  [member: string]: unknown;
}

/** The command's answer: the record when the server's answer fits it, else the answer as received. */
export type CashPositionAnswer =
  | { AccCashPos: { status: string; description: string; accCashPosInfo: CashPosition[] | null; cifCashPosInfo: unknown } }
  | { Json: unknown };

export interface CashPositionState {
  cashPosData: Record<string, CashPosition>;
  /** Loads the account's record; a failed call is logged with `failureLog` (each view words its own). */
  setCashPosData(account: string, failureLog?: string): Promise<void>;
  getByClientCode(account: string): CashPosition | undefined;
}

export const useCashPositionStore = pageStore<CashPositionState>({ name: "cash_position_state", share: true }, (set, get) => ({
  cashPosData: {},
  async setCashPosData(account, failureLog = "Failed invoke get account cash position") {
    try {
      const answer = await getAccountCashPosition<CashPositionAnswer>(account);
      const first = "AccCashPos" in answer ? answer.AccCashPos.accCashPosInfo?.[0] : undefined;
      if (!first) {
        console.log("No account cash position found for user " + maskUserId(account), "Json" in answer ? answer.Json : answer);
        return;
      }
      set({ cashPosData: { ...get().cashPosData, [account]: first } });
    } catch (e) {
      console.error(failureLog, e);
    }
  },
  getByClientCode: (account) => get().cashPosData[account],
}));

/** The accounts that hold cash for trading: all but the fund ("F") and hidden ("B") ones. */
export const TRADING_ACCOUNT_LETTERS = ["T", "M"] as const;

/** Reloads the cash of every trading account of the signed-in user (none when signed out). */
export function reloadTradingAccountsCash(): void {
  let accounts: string[] = [];
  try {
    accounts = filterAccounts(decodeClaims(useAuthStore.getState().userAccessToken).list_acc, TRADING_ACCOUNT_LETTERS);
  } catch {
    return; // not signed in
  }
  for (const account of accounts) void useCashPositionStore.getState().setCashPosData(account);
}

/**
 * Loads the cash of every trading account when the layout opens; the layout's reactions
 * (accountFiguresReactions) reload it when the cash changes.
 */
export function useTradingAccountsCash(): void {
  useEffect(() => reloadTradingAccountsCash(), []);
}

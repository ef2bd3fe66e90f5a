// The customer's account records (get_account_info): the profile and the withdrawal views read
// the record of the account they show. Kept for the document only.
import { useEffect } from "react";

import { pageStore } from "./store_kit";
import { getAccountInfo } from "../../libraries/commands.generated";

export type AccountInfo = Record<string, string | number | boolean | null | undefined>;

export interface AccountInfoState {
  accounts: AccountInfo[];
  /** Loads the records again; a failed call rejects with the core's error value and keeps the old ones. */
  fetchAccountInfo(): Promise<AccountInfo[]>;
  byAccount(accno: string): AccountInfo | undefined;
}

export const useAccountInfoStore = pageStore<AccountInfoState>({ name: "account_info_state" }, (set, get) => ({
  accounts: [],
  async fetchAccountInfo() {
    const answer = await getAccountInfo<{ data?: AccountInfo[] }>();
    const accounts = Array.isArray(answer?.data) ? answer.data : [];
    set({ accounts });
    return accounts;
  },
  byAccount: (accno) => get().accounts.find((a) => a.accno === accno),
}));

/** The account's record, loaded again when a view that shows it opens; a failure is logged and the old record stays. */
export function useAccountInfo(accno: string): AccountInfo | undefined {
  useEffect(() => {
    useAccountInfoStore
      .getState()
      .fetchAccountInfo()
      .catch((e: unknown) => console.error("Failed invoke get account info", e));
  }, []);
  return useAccountInfoStore((s) => s.byAccount(accno));
}

// The fund stores: the catalogue (persisted as "mutual_fund" and shared with every window), the
// order-history view's own copy, and the fund watchlist ("MF." and a product code per entry) with
// its operations. The catalogue is loaded at sign-in, the new list first and the old one when the
// new one fails.
import { toast } from "sonner";

import { decodeUserInfo } from "../../context/auth/user_info";
import { pageStore } from "../../context/stores/store_kit";
import {
  addWatchlistMf,
  deleteWatchlistMf,
  getAsmgProductList,
  getAsmgProductListNew,
  getWatchlistMf,
} from "../../libraries/commands.generated";
import { extractMutualFundInfo, type MutualFundInfo } from "../../libraries/mutual_fund_info";

export type Fund = MutualFundInfo;

export interface EmptyOrderFlags {
  isEmptyOrder: boolean;
  isEmptyOrderSwitching: boolean;
}

export interface MutualFundState {
  listMutualFund: Fund[];
  orderListMF: unknown[];
  orderListSwitching: unknown[][];
  /** The user's risk profile as 0-3; "" until it is known. */
  riskProfileIndex: number | "";
  loading: boolean;
  emptyData: EmptyOrderFlags;
  setListMutualFund(list: Fund[]): void;
  setRiskProfileIndex(index: number | ""): void;
}

export const useMutualFundStore = pageStore<MutualFundState>(
  {
    name: "mutual_fund",
    share: true,
    persist: {
      partialize: ({ listMutualFund, orderListMF, orderListSwitching, loading, emptyData }) => ({
        listMutualFund,
        orderListMF,
        orderListSwitching,
        loading,
        emptyData,
      }),
    },
  },
  (set) => ({
    listMutualFund: [],
    orderListMF: [],
    orderListSwitching: [[]],
    riskProfileIndex: "",
    loading: false,
    emptyData: { isEmptyOrder: false, isEmptyOrderSwitching: false },
    setListMutualFund: (listMutualFund) => set({ listMutualFund }),
    setRiskProfileIndex: (riskProfileIndex) => set({ riskProfileIndex }),
  }),
);

const sixMonthsAgo = () => {
  const d = new Date();
  d.setMonth(d.getMonth() - 6);
  return d;
};
const tomorrow = () => {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() + 1);
  return d;
};

export interface MutualFundHistoryState {
  listMutualFund: Fund[];
  orderListMF: unknown[];
  orderListSwitching: unknown[][];
  loading: boolean;
  filterList: unknown[];
  dateRange: { start: Date; end: Date };
  emptyData: EmptyOrderFlags;
}

/** The order-history view's own copy; not persisted. */
export const useMutualFundHistoryStore = pageStore<MutualFundHistoryState>({ name: "mutual_fund_history" }, () => ({
  listMutualFund: [],
  orderListMF: [],
  orderListSwitching: [[]],
  loading: false,
  filterList: [],
  dateRange: { start: sixMonthsAgo(), end: tomorrow() },
  emptyData: { isEmptyOrder: false, isEmptyOrderSwitching: false },
}));

/** The catalogue records of a product list answer; none for an answer that is not a list. */
export function fundsOfAnswer(answer: unknown): Fund[] {
  return Array.isArray(answer) ? answer.map((entry) => extractMutualFundInfo(entry as Record<string, unknown>)) : [];
}

/** The sign-in load: the new list, or the old one when the new one fails; an empty answer keeps the list. */
export async function loadFundCatalogue(): Promise<void> {
  let funds: Fund[] = [];
  try {
    funds = fundsOfAnswer(await getAsmgProductListNew("0"));
  } catch (e) {
    console.error(e, "Failed invoke get asmg product list new");
    try {
      funds = fundsOfAnswer(await getAsmgProductList("0"));
    } catch {
      return;
    }
  }
  if (funds.length > 0) useMutualFundStore.getState().setListMutualFund(funds);
}

/** A fresh list fills the catalogue only when the catalogue holds nothing. */
export function fillEmptyFundList(answer: unknown): void {
  const store = useMutualFundStore.getState();
  if (store.listMutualFund.length === 0) store.setListMutualFund(fundsOfAnswer(answer));
}

export const fundById = (funds: readonly Fund[], id: unknown) => funds.find((f) => f.id === id);

// ---- the fund watchlist ----

const itemOf = (code: string) => `MF.${code}`;
export const codeOfItem = (item: string) => item.replace(/^MF\./i, "");

export interface MutualFundWatchlistState {
  watchlistInst: string[];
  reload(): Promise<void>;
  add(code: string): Promise<void>;
  remove(code: string): Promise<void>;
  removeAll(): Promise<void>;
}

const itemsOf = (answer: unknown): string[] => {
  const data = (answer as { data?: unknown } | null)?.data;
  return Array.isArray(data) ? data.filter((d): d is string => typeof d === "string") : [];
};

export const useMutualFundWatchlistStore = pageStore<MutualFundWatchlistState>({ name: "mutual_fund_watchlist" }, (set, get) => ({
  watchlistInst: [],
  async reload() {
    try {
      set({ watchlistInst: itemsOf(await getWatchlistMf()) });
    } catch (e) {
      console.error(e, "Failed invoke get watchlist mf");
    }
  },
  async add(code) {
    if (get().watchlistInst.some((item) => item.toLowerCase() === itemOf(code).toLowerCase())) {
      setTimeout(() => toast.error(`${code} Already Added to watchlist`), 200);
      return;
    }
    try {
      const answer = await addWatchlistMf(itemOf(code));
      toast.success("Added to watchlist");
      set({ watchlistInst: itemsOf(answer) });
    } catch (e) {
      console.error(e, "Failed invoke add watchlist mf");
    }
  },
  async remove(code) {
    try {
      const answer = await deleteWatchlistMf(itemOf(code));
      toast.success("Removed from watchlist");
      set({ watchlistInst: itemsOf(answer) });
    } catch (e) {
      console.error(e, "Failed invoke delete watchlist mf");
    }
  },
  async removeAll() {
    try {
      for (const item of [...get().watchlistInst]) await deleteWatchlistMf(item);
      toast.success("Removed from watchlist");
      set({ watchlistInst: [] });
    } catch (e) {
      console.error(e, "Failed invoke delete watchlist mf");
    }
  },
}));

export const inWatchlist = (items: readonly string[], code: unknown) =>
  items.some((item) => codeOfItem(item).toLowerCase() === String(code).toLowerCase());

/** The user's customer number and fund account ("...F"); no account for a user without one. */
export async function fundAccount(): Promise<{ cif: string; invNo?: string }> {
  const who = await decodeUserInfo();
  return { cif: who.user_cif ?? "", invNo: who.list_acc.find((a) => a.endsWith("F")) };
}

// The fund order lists of the two order stores: one-leg orders and switching orders (each the pair
// of its legs) loaded 20 a page for a date range, joined into the rows the tables show, and the
// cancellation of an order or of a switching pair.
import { toast } from "sonner";

import type { PageStore } from "../../context/stores/store_kit";
import { compactDate } from "../../libraries/last_market_date";
import { bodyMessage } from "../../libraries/request_error";
import {
  getOrderListMf,
  getOrderListSwithcingMf,
  postCancelOrderMf,
  postCancelOrderSwitchingMf,
} from "../../libraries/commands.generated";
import { fundAccount, useMutualFundHistoryStore, useMutualFundStore, type EmptyOrderFlags, type Fund } from "./fund_store";

export const PAGE_SIZE = 20;

export interface FundOrderRow {
  docno?: string | null;
  cre_dt?: string | null;
  trx_code?: string | null;
  trx_type?: string | null;
  prd_code?: string | null;
  prd_name?: string | null;
  status?: string | null;
  nav?: string | null;
  unit_val?: string | null;
  amount_val?: string | null;
  [field: string]: unknown;
}

/** What both order stores hold of their lists. */
interface OrderLists {
  orderListMF: unknown[];
  orderListSwitching: unknown[][];
  loading: boolean;
  emptyData: EmptyOrderFlags;
}

export const TRANSACTION_TEXT: Readonly<Record<string, string>> = {
  S: "Subscribe",
  S2: "Subscribe Switching",
  R: "Redeem",
  R2: "Redeem Switching",
};
export const STATUS_TEXT: Readonly<Record<string, string>> = { N: "On Process", Y: "Approved", C: "Cancelled" };

const startOf = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());

/** Today 00:00 to tomorrow 00:00: the range of the order list and of the reload after an order. */
export function todayRange(now = new Date()): { start: Date; end: Date } {
  const start = startOf(now);
  return { start, end: new Date(start.getFullYear(), start.getMonth(), start.getDate() + 1) };
}

/**
 * Loads one page of both lists into the store for the range. Page 1 replaces a list; later pages
 * append one-leg orders, while switching orders come from page 1 only (a later page marks them
 * complete). A failed later page marks its list complete.
 */
export async function loadOrderPage(store: PageStore<OrderLists>, page: number, range: { start: Date; end: Date }): Promise<void> {
  const { cif, invNo } = await fundAccount().catch(() => ({ cif: "", invNo: undefined }));
  const clientCode = invNo ?? "";
  store.setState({ loading: true });
  const args = [compactDate(range.start), compactDate(range.end), cif, clientCode, String(PAGE_SIZE), String(page), "A"] as const;
  const flags = () => store.getState().emptyData;
  try {
    const rows = await getOrderListMf<unknown[]>(...args);
    const list = Array.isArray(rows) ? rows : [];
    if (page === 1) store.setState({ orderListMF: list, emptyData: { ...flags(), isEmptyOrder: false } });
    else store.setState({ orderListMF: [...store.getState().orderListMF, ...list], emptyData: { ...flags(), isEmptyOrder: list.length < PAGE_SIZE } });
  } catch (e) {
    if (page === 1) {
      console.error((e as { body?: unknown })?.body ?? e);
      store.setState({ orderListMF: [] });
    } else {
      console.error("No more data");
      store.setState({ emptyData: { ...flags(), isEmptyOrder: true } });
    }
  }
  try {
    const pairs = await getOrderListSwithcingMf<unknown[][]>(...args);
    if (page === 1) store.setState({ orderListSwitching: Array.isArray(pairs) ? pairs : [[]], emptyData: { ...flags(), isEmptyOrderSwitching: false } });
    else store.setState({ emptyData: { ...flags(), isEmptyOrderSwitching: true } });
  } catch {
    if (page === 1) store.setState({ orderListSwitching: [[]] });
    else {
      console.error("No more data switching");
      store.setState({ emptyData: { ...flags(), isEmptyOrderSwitching: true } });
    }
  }
  store.setState({ loading: false });
}

/** Whether scrolling may ask for another page of either list. */
export const mayHaveMore = (s: OrderLists) => !s.emptyData.isEmptyOrder || !s.emptyData.isEmptyOrderSwitching;

/** After an order: page 1 of both of today's lists. */
export const reloadTodayOrders = () => loadOrderPage(useMutualFundStore as unknown as PageStore<OrderLists>, 1, todayRange());

export const fundOrderStore = useMutualFundStore as unknown as PageStore<OrderLists>;
export const fundHistoryStore = useMutualFundHistoryStore as unknown as PageStore<OrderLists>;

/** A row's order time as "yyyy-MM-dd hh:mm:ss" for sorting, from "DD-MM-YYYY ..." or "YYYY-MM-DD ...". */
export function orderTimeKey(createdAt: unknown): string {
  const text = String(createdAt ?? "");
  const dmy = /^(\d{2})-(\d{2})-(\d{4})(.*)$/.exec(text);
  if (dmy) return `${dmy[3]}-${dmy[2]}-${dmy[1]}${dmy[4]}`;
  return text;
}

/** A row's order date as "DD/MM/YYYY". */
export function orderDateText(createdAt: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(orderTimeKey(createdAt));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(createdAt ?? "");
}

export interface ShownOrderRow extends FundOrderRow {
  /** The code shown ("Subscribe", "Redeem Switching"). */
  type: string;
  statusText: string;
  switching: boolean;
  miLogo: unknown;
  typeDesc: unknown;
  key: string;
}

/**
 * Every one-leg order and every switching leg, each with its logo and type from the catalogue and
 * its code and status as texts; newest first.
 */
export function combinedOrderRows(orders: readonly unknown[], pairs: readonly unknown[][], funds: readonly Fund[]): ShownOrderRow[] {
  const joined = (row: FundOrderRow, switching: boolean, at: string): ShownOrderRow => {
    const fund = funds.find((f) => f.id === row.prd_code);
    const code = String((switching ? row.trx_type : row.trx_code) ?? "");
    return {
      ...row,
      type: TRANSACTION_TEXT[code] ?? code,
      statusText: STATUS_TEXT[String(row.status ?? "")] ?? String(row.status ?? ""),
      switching,
      miLogo: fund?.miLogo ?? "",
      typeDesc: fund?.typeDesc ?? "",
      key: `${at}-${String(row.docno ?? "")}`,
    };
  };
  const rows = [
    ...orders.map((o, i) => joined(o as FundOrderRow, false, `o${i}`)),
    ...pairs.flatMap((legs, i) => (Array.isArray(legs) ? legs : []).map((leg, k) => joined(leg as FundOrderRow, true, `s${i}.${k}`))),
  ];
  return rows.sort((a, b) => orderTimeKey(b.cre_dt).localeCompare(orderTimeKey(a.cre_dt)));
}

const showFailure = (e: unknown) => {
  const message = bodyMessage(e);
  if (message) toast.error(message);
};

/** Cancels a one-leg order; whether it went. */
export async function cancelFundOrder(docNo: string): Promise<boolean> {
  try {
    const { cif, invNo } = await fundAccount();
    await postCancelOrderMf(docNo, cif, invNo ?? "");
    toast.success("success cancel order");
    return true;
  } catch (e) {
    console.error("Failed invoke post cancel order mf", e);
    showFailure(e);
    return false;
  }
}

/** The pair of switching legs that holds the order number, redemption leg first. */
export function switchingPairOf(pairs: readonly unknown[][], docno: unknown): FundOrderRow[] | null {
  const pair = pairs.find((legs) => Array.isArray(legs) && legs.some((l) => (l as FundOrderRow).docno === docno));
  if (!pair) return null;
  return [...(pair as FundOrderRow[])].sort((a, b) => String(a.trx_type ?? "").localeCompare(String(b.trx_type ?? "")));
}

/** Cancels the switching order that holds the leg; whether it went. */
export async function cancelSwitchingOrder(pairs: readonly unknown[][], docno: unknown): Promise<boolean> {
  const pair = switchingPairOf(pairs, docno);
  const out = pair?.find((l) => l.trx_type === "R2")?.docno;
  const into = pair?.find((l) => l.trx_type === "S2")?.docno;
  if (!out || !into) return false;
  try {
    const { cif, invNo } = await fundAccount();
    await postCancelOrderSwitchingMf(into, out, cif, invNo ?? "");
    toast.success("success cancel order");
    return true;
  } catch (e) {
    console.error("Failed invoke post cancel order switching mf", e);
    showFailure(e);
    return false;
  }
}

// The order and trade rows as the tables show them: the broker's records turned into lots, the
// validity texts, and which orders may still be withdrawn or amended (the codes' names are shared:
// libraries/order_status).
import { formatDate } from "../../components/pickers/date_rules";
import { validityTypeName } from "../../libraries/order_status";

/** A day order of the basic, market and fast lists, quantities in lots once converted. */
export interface OrderRow {
  ordId: string;
  stockcode: string;
  buySell: string;
  ostatus: string;
  ordPrice: number;
  ordQty: number;
  matchQty: number;
  avgPrice: number;
  lotsize?: number;
  ordertype?: string;
  orderPeriod?: number;
  /** Epoch seconds. */
  relTime: number;
  exchordid?: string;
  clOrdreff: string;
  remark?: string;
  accno?: string;
  matchValue?: number;
}

export interface AdvancedOrderRow {
  orderID: string;
  clOrderRef?: string;
  stockCode: string;
  buySell: string;
  status: string;
  advType?: number;
  opr?: number;
  advDesc?: string;
  ordPrice: number;
  ordQty: number;
  ordValue?: number;
  timeInForce?: string;
  /** Epoch milliseconds (or the server's own text). */
  validUntil?: number | string;
  /** "YYYYMMDD". */
  orderDate?: string;
  /** "HH:mm:ss", or a whole "YYYY-MM-DD HH:mm:ss". */
  orderTime?: string;
}

export interface SplitOrderRow {
  orderno: string;
  stock: string;
  side: string;
  status: string;
  method?: number;
  price: number;
  volume: number;
  done: number;
  doneshares?: number;
  split?: number;
  splitfrom?: number;
  splitto?: number;
  ordertime?: string;
}

export interface HistoryOrderRow {
  od_id: string;
  od_time: number;
  stockcode: string;
  bs: string;
  ostatus: string;
  oprice: number;
  oqty: number;
  mqty: number;
  remain?: number;
  ordValue?: number;
  /** Epoch milliseconds. */
  ordperiod: number;
  remark?: string;
}

export interface TradeRow {
  tradeDate: string;
  tradeTime: string;
  clientID: string;
  stockID: string;
  buySell: string;
  tradeVolume: number;
  tradePrice: number;
  amount: number;
}

/** Withdrawable, and selectable for a bulk withdrawal. */
export const WITHDRAWABLE = ["O", "P", "PT"];
export const AMENDABLE = ["O", "P"];
/** The states in which the price ladder counts an order as its own open one. */
export const FAST_ACTIVE = ["O", "P", "PT", "PS", "PN", "PJ"];

export const canWithdrawRow = (row: { ostatus: string }) => WITHDRAWABLE.includes(row.ostatus);
export const canAmendRow = (row: { ostatus: string }) => AMENDABLE.includes(row.ostatus);

/** "EOD", or the type and the order's validity date (today when it has none). */
export function validityText(row: Pick<OrderRow, "ordertype" | "orderPeriod">, today = new Date()): string {
  const type = validityTypeName(row.ordertype);
  if (type === "EOD") return type;
  const date = row.orderPeriod ? new Date(row.orderPeriod * 1000) : today;
  return `${type} (${formatDate(date, "dd/MM/yyyy")})`;
}

/** "GTC", or the day the advanced order is valid until as "DD MMM YYYY"; "-" when it has none. */
export function advancedValidity(row: Pick<AdvancedOrderRow, "timeInForce" | "validUntil">): string {
  if (row.timeInForce === "1") return "GTC";
  const at = Number(row.validUntil);
  if (Number.isFinite(at) && at > 0) return formatDate(new Date(at), "dd MMM yyyy");
  return typeof row.validUntil === "string" && row.validUntil && !Number.isFinite(at) ? row.validUntil : "-";
}

/** The "HH:mm:ss" of an advanced order's time, "-" for none. */
export function advancedTime(row: Pick<AdvancedOrderRow, "orderTime">): string {
  return /\d\d:\d\d:\d\d/.exec(String(row.orderTime ?? ""))?.[0] ?? "-";
}

/** The day an advanced order came in as "DD MMM YYYY", from its date or a time that holds one; "-" for none. */
export function advancedDate(row: Pick<AdvancedOrderRow, "orderDate" | "orderTime">): string {
  const digits = /^(\d{4})-?(\d\d)-?(\d\d)/.exec(String(row.orderDate || row.orderTime || ""));
  const month = Number(digits?.[2]);
  if (!digits || month < 1 || month > 12) return "-";
  return formatDate(new Date(Number(digits[1]), month - 1, Number(digits[3])), "dd MMM yyyy");
}

const GTC_DAYS = 89;

/** A broker row in lots (ceil of shares by its lot size, 100 when missing); a validity of 89 days or more reads GTC. */
export function toLotRow(raw: Record<string, unknown>): OrderRow {
  const lotsize = Number(raw.lotsize) > 0 ? Number(raw.lotsize) : 100;
  const row = { ...(raw as unknown as OrderRow) };
  row.ordQty = Math.ceil(Number(raw.ordQty ?? 0) / lotsize);
  row.matchQty = Math.ceil(Number(raw.matchQty ?? 0) / lotsize);
  row.ordPrice = Number(raw.ordPrice ?? 0);
  row.avgPrice = Number(raw.avgPrice ?? 0);
  row.relTime = Number(raw.relTime ?? 0);
  row.ordId = String(raw.ordId ?? "");
  row.clOrdreff = String(raw.clOrdreff ?? "");
  const period = Number(raw.orderPeriod ?? 0);
  if (period > 0 && row.relTime > 0 && period - row.relTime >= GTC_DAYS * 86_400) row.ordertype = "1";
  return row;
}

/** The shown figures of a basic (or, with `market`, market) order in lots. */
export function orderFigures(row: OrderRow, market = false) {
  return {
    remain: Math.abs(row.ordQty - row.matchQty),
    orderValue: row.ordQty * 100 * row.ordPrice,
    done: row.matchQty * 100 * (market ? row.ordPrice : row.avgPrice),
  };
}

/** The rows of a list answer under `key`, or none when it has none. */
export function rowsOf<T = Record<string, unknown>>(answer: unknown, key: string): T[] {
  const value = (answer as Record<string, unknown> | null | undefined)?.[key];
  return Array.isArray(value) ? (value as T[]) : [];
}

/** `rows` with `more` after them, a row of `more` replacing the one of the same key. */
export function mergeRows<T>(rows: readonly T[], more: readonly T[], key: (row: T) => string): T[] {
  const incoming = new Map(more.map((r) => [key(r), r]));
  const kept = rows.filter((r) => !incoming.has(key(r)));
  return [...kept, ...more];
}

const orderNumbers = new Intl.Collator("en", { numeric: true });

/**
 * The latest order number first. The tables sort stably and their time shows whole seconds, so
 * orders of one second keep this order under any sort, instead of swapping places when a reload or
 * a merge hands them over in another order.
 */
export function byOrderNumber<T>(rows: readonly T[], id: (row: T) => unknown): T[] {
  return [...rows].sort((a, b) => orderNumbers.compare(String(id(b) ?? ""), String(id(a) ?? "")));
}

/** The day's matched orders (amended ones left out) as trade rows, latest first. */
export function todaysTrades(orders: readonly OrderRow[]): TradeRow[] {
  return orders
    .filter((o) => o.matchQty > 0 && o.ostatus !== "A")
    .sort((a, b) => b.relTime - a.relTime)
    .map((o) => {
      const day = formatDate(new Date(o.relTime * 1000), "yyyy-MM-dd");
      return {
        tradeDate: day,
        tradeTime: `${day}T00:00:00`,
        clientID: String(o.accno ?? ""),
        stockID: o.stockcode,
        buySell: o.buySell,
        tradeVolume: o.matchQty,
        tradePrice: o.avgPrice,
        amount: Number(o.matchValue ?? 0),
      };
    });
}

export const sideText = (side: unknown) => (String(side).toUpperCase().startsWith("B") ? "BUY" : "SELL");

const two = (n: number) => String(n).padStart(2, "0");
/** "HH:mm:ss" of an epoch-seconds time in the local clock. */
export const clockText = (seconds: number) => {
  const d = new Date(seconds * 1000);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};
/** "DD/MM/YYYY HH:mm:ss" of an epoch-seconds time; "-" for none. */
export const dateTimeText = (seconds: number) =>
  seconds > 0 ? `${formatDate(new Date(seconds * 1000), "dd/MM/yyyy")} ${clockText(seconds)}` : "-";

// What the subscribe, redeem and switch forms compute: amounts and units kept as decimal texts
// ("1000000.5", "12.34567") from what is typed to what is sent, the conversions between them at a
// NAV, the shares of the percentage picker and the checks made before an order goes.
import { z } from "zod";

import { toThousandFormat } from "../../libraries/format";

export const SHARES = [
  { label: "10%", share: 0.1 },
  { label: "25%", share: 0.25 },
  { label: "50%", share: 0.5 },
  { label: "75%", share: 0.75 },
  { label: "100%", share: 1 },
] as const;

export const BELOW_MINIMUM = "Purchase amount is below minimum purchase";
export const OVER_CASH = "The number of subscriptions exceeds the amount of cash available";
export const MIN_REDEMPTION = "Minimum redemption amount is IDR. ";
export const ORDER_PROCESSING = "Cool, your order is being processed!";
export const CONSENT =
  "I have reviewed the prospectus, fund fact sheet, and terms and conditions, and understood the risk related to investing in the product";
/** A position without its own minimum redemption. */
export const DEFAULT_MIN_REDEMPTION = 100_000;

const num = (v: unknown) => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/**
 * The decimal text of what is typed in a field where "." groups thousands and "," marks decimals;
 * "" when no digit is typed. At most `decimals` decimals are kept, as typed.
 */
export function decimalOfTyped(typed: string, decimals: number): string {
  const cleaned = typed.replace(/[^0-9,]/g, "");
  if (!/\d/.test(cleaned)) return "";
  const comma = cleaned.indexOf(",");
  const whole = (comma < 0 ? cleaned : cleaned.slice(0, comma)).replace(/^0+(?=\d)/, "") || "0";
  if (comma < 0) return whole;
  return `${whole}.${cleaned.slice(comma + 1).replace(/,/g, "").slice(0, decimals)}`;
}

/** How a decimal text is shown in its field: the whole part grouped by ".", decimals after ",". */
export function shownDecimal(text: string): string {
  if (text === "") return "";
  const [whole, decimals] = text.split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return decimals === undefined ? grouped : `${grouped},${decimals}`;
}

/** A number as a decimal text of at most `decimals` decimals, cut rather than rounded up. */
export function cutDecimal(value: number, decimals: number): string {
  if (!Number.isFinite(value) || value <= 0) return "0";
  const scale = 10 ** decimals;
  // The float's own noise (0.1 × 3 = 0.30000000000000004) does not cut a whole step away.
  const steps = Math.floor(value * scale + 1e-7);
  const whole = Math.floor(steps / scale);
  const fraction = String(steps % scale).padStart(decimals, "0").replace(/0+$/, "");
  return fraction ? `${whole}.${fraction}` : String(whole);
}

/** The worth of `units` at `nav`, two decimals. */
export const amountOfUnits = (units: string, nav: unknown) => cutDecimal(num(units) * num(nav), 2);

/** The units `amount` buys at `nav`, five decimals; none at a NAV of nothing. */
export const unitsOfAmount = (amount: string, nav: unknown) => (num(nav) > 0 ? cutDecimal(num(amount) / num(nav), 5) : "0");

/** A share of a unit balance: the balance itself, unrounded, for the whole of it. */
export const unitsOfShare = (balance: unknown, share: number) => (share >= 1 ? String(balance ?? "0") : cutDecimal(num(balance) * share, 5));

/** A field counts as filled when it is not empty and not exactly "0". */
export const filled = (text: string) => text !== "" && text !== "0";

export const subscribeSchema = z.object({
  amount: z.string().refine(filled, "Enter the subscription amount"),
  consent: z.literal(true, { message: "Tick the consent" }),
});
export type SubscribeValues = z.infer<typeof subscribeSchema>;

export const redeemSchema = z.object({
  amount: z.string().refine(filled, "Enter the redemption amount"),
  units: z.string().refine(filled, "Enter the units"),
});
export type RedeemValues = z.infer<typeof redeemSchema>;

export const switchSchema = z.object({
  target: z.string().min(1, "Select MF"),
  amount: z.string().refine(filled, "Enter the switching amount"),
  units: z.string().refine(filled, "Enter the units"),
});
export type SwitchValues = z.infer<typeof switchSchema>;

/** Why a subscription of `amount` may not go, or null: the fund's minimum first, then the cash. */
export function subscribeRefusal(amount: string, minimum: unknown, cash: unknown): string | null {
  if (num(amount) < num(minimum)) return BELOW_MINIMUM;
  if (num(amount) > num(cash)) return OVER_CASH;
  return null;
}

/** Why a redemption of `units` may not go, or null: its worth at the last NAV under the minimum. */
export function redeemRefusal(units: string, position: Record<string, unknown>): string | null {
  const given = position.redMinVal;
  const minimum = given === undefined || given === null || given === "" ? DEFAULT_MIN_REDEMPTION : num(given);
  if (num(units) * num(position.last_nav) < minimum) return MIN_REDEMPTION + toThousandFormat(minimum);
  return null;
}

/** The catalogue's NAV date ("YYMMDD" after "20") as "DD MMM YYYY"; "111111" stands for no date. */
export function navDateText(navDate: unknown): string {
  const text = `20${navDate === undefined || navDate === null || navDate === "" ? "111111" : String(navDate)}`;
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(text);
  if (!m) return "";
  const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  const month = months[Number(m[2]) - 1];
  return month ? `${m[3]} ${month} ${m[1]}` : "";
}

/** A model portfolio's purchase: each chosen fund's share of the amount, and the funds under their minimum. */
export function basketShares(amount: string, lines: ReadonlyArray<{ code: string; percent: number; minimum: unknown }>) {
  const shares = lines.map((l) => ({ code: l.code, amount: cutDecimal((num(amount) * l.percent) / 100, 2) }));
  const below = lines.filter((l, i) => num(shares[i].amount) < num(l.minimum)).map((l) => l.code);
  return { shares, below };
}

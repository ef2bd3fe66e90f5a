// How the fund widgets write their figures.
import { convertNumberToDurationYears, formatAsThousand, formatNumber, toTitleCase } from "../../libraries/format";

const num = (v: unknown) => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** "+1,23%", "-0,50%", "0,00%": the sign, two decimals with a decimal comma, and "%". */
export function fundPercent(value: unknown): string {
  const n = num(value);
  const text = Math.abs(n).toFixed(2).replace(".", ",");
  return `${n > 0 ? "+" : n < 0 ? "-" : ""}${text}%`;
}

export const percentClass = (value: unknown) => (fundPercent(value).includes("+") ? "kp-fund-up" : "kp-fund-down");

/** The NAV with thousands separators and its decimals. */
export function fundNav(value: unknown): string {
  const n = num(value);
  const [whole, decimals] = n.toFixed(2).split(".");
  return `${formatAsThousand(whole)},${decimals}`;
}

export const fundAum = (value: unknown) => formatNumber(num(value), 2);

export const fundAge = (value: unknown) => convertNumberToDurationYears(num(value));

/** Every whole word "pt", in any case, written "PT". */
export const withPt = (text: unknown) => String(text ?? "").replace(/\bpt\b/gi, "PT");

export const capitalised = (text: unknown) => toTitleCase(String(text ?? ""));

/** The server's placeholder logo shows the page's own no-image picture. */
export const isPlaceholderLogo = (url: unknown) => typeof url !== "string" || url === "" || url.endsWith("BQ002.png");

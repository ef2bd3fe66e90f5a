// How the index widgets write their numbers.
import { formatNumber } from "../../libraries/format";
import { getColorByDependency, INDONESIAN_MONTHS } from "../../libraries/helpers";

const sign = (n: number) => (n >= 0 ? "+" : "");

/** Two decimals, "." grouping thousands and "," before the decimals. */
export const twoDecimals = (n: number) => {
  const [whole, decimals] = (Number.isFinite(n) ? n : 0).toFixed(2).split(".");
  return `${whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".")},${decimals}`;
};

/** "+12,5 (+0,18%)": the change and the percent in the short form, "+" when not negative. */
export const shortChange = (change: number, percent: number) => `${sign(change)}${formatNumber(change)} (${sign(percent)}${formatNumber(percent)}%)`;

/** "+12,50 (+0,18%)": the same with two decimals. */
export const changeWithPercent = (change: number, percent: number) => `${sign(change)}${twoDecimals(change)} (${sign(percent)}${twoDecimals(percent)}%)`;

/** The colour of a change against 0. */
export const changeColourOf = (n: number) => getColorByDependency(n, 0);

const two = (n: number) => String(n).padStart(2, "0");
const MONTHS = INDONESIAN_MONTHS.map((m) => m.slice(0, 3));

/** "DD MMM YYYY" of a local date. */
export const dateText = (d: Date) => `${two(d.getDate())} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;

/** "DD MMM YYYY HH:mm" (or "DD MMM YY HH:mm" with `shortYear`) of a local time. */
export function dateTimeText(d: Date, shortYear = false): string {
  const year = shortYear ? two(d.getFullYear() % 100) : String(d.getFullYear());
  return `${two(d.getDate())} ${MONTHS[d.getMonth()]} ${year} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

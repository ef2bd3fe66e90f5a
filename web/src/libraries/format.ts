// Number, percentage and text formats of the page. Numbers are written the Indonesian way: "."
// groups thousands, "," separates decimals.

const isNumber = (value: unknown): value is number => typeof value === "number";

/** Groups the integer digits of an already fixed number text with "." and turns its "." into ",". */
function localise(fixed: string): string {
  const negative = fixed.startsWith("-");
  const body = negative ? fixed.slice(1) : fixed;
  const [whole, decimals] = body.split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return (negative ? "-" : "") + (decimals === undefined ? grouped : `${grouped},${decimals}`);
}

export function toThousandFormat(value: number, prefix?: string, decimalFormat = false, decimals = 2): string {
  const n = Number(value);
  if (!Number.isFinite(n)) return (prefix ? `${prefix} ` : "") + "0";
  const text = Number.isInteger(n) && !decimalFormat ? localise(n.toFixed(0)) : localise(n.toFixed(decimals));
  return prefix ? `${prefix} ${text}` : text;
}

export function numberWithPlusOrMinusThousandFormat(
  value: number,
  prefix?: string,
  decimalFormat = false,
  decimals = 2,
): string {
  const text = toThousandFormat(Math.abs(value), undefined, decimalFormat, decimals);
  const sign = value > 0 ? "+" : value < 0 ? "-" : "";
  return (prefix ? `${prefix} ` : "") + sign + text;
}

export function numbeWithPercentage(
  value: unknown,
  alreadyPercentage = false,
  addSuffix = true,
  addSign = false,
): string {
  if (!isNumber(value) || Number.isNaN(value)) return "Invalid input";
  const percent = alreadyPercentage ? value : value * 100;
  const text = Number.isInteger(percent) ? `${localise(percent.toFixed(0))},00` : localise(percent.toFixed(2));
  return (addSign && percent > 0 ? "+" : "") + text + (addSuffix ? "%" : "");
}

export function numberWithPlusOrMinus(value: unknown, decimals?: number): string {
  if (!isNumber(value)) return "Invalid input";
  const n = Number.isNaN(value) ? 0 : value;
  const text = decimals === undefined ? String(n) : n.toFixed(decimals).replace(".", ",");
  return n >= 0 ? `+${text}` : text;
}

const SHORT_FORMS: Array<[number, string]> = [
  [1e12, "T"],
  [1e9, "B"],
  [1e6, "M"],
  [1e3, "K"],
];

export function formatNumber(value: number, decimals = 2): string {
  const abs = Math.abs(value);
  for (const [scale, suffix] of SHORT_FORMS) {
    if (abs >= scale) {
      const fixed = (value / scale).toFixed(decimals).replace(/\.0$/, "");
      return localise(fixed) + suffix;
    }
  }
  return Number.isInteger(value) ? String(value) : localise(value.toFixed(decimals));
}

export function getPercentageDiff(from: number, to: number): number {
  if (to === 0) return 0;
  return Math.round(((to - from) / from) * 100 * 100) / 100;
}

export function getPercentage(part: number, total: number, option?: "formatted"): string {
  if (total === 0) return "0.00";
  const percent = (part / total) * 100;
  return option === "formatted" ? numberWithPlusOrMinusThousandFormat(percent, undefined, true, 2) : percent.toFixed(2);
}

export function numberOnlyFormat(value: number | string): number | string {
  if (typeof value === "number" || value === "") return value;
  const digits = value.replace(/\D/g, "");
  return digits === "" ? "" : String(Number(digits));
}

export function convertFormattedDecimalNumberToNumber(text: string): number {
  const [whole, decimals] = text.split(",");
  const digits = whole.replace(/\D/g, "");
  return Number(decimals === undefined ? digits : `${digits}.${decimals.replace(/\D/g, "")}`);
}

export const changeDotToComma = (text: string): string => text.replace(".", ",");

export function convertStringNumberToNumber(text: string): number | undefined {
  const n = Number(text);
  return text.trim() === "" || Number.isNaN(n) ? undefined : n;
}

export function convertNumberToDurationYears(years: number): string {
  let whole = Math.floor(years);
  let months = Math.round((years - whole) * 12);
  if (months === 12) {
    whole += 1;
    months = 0;
  }
  const parts: string[] = [];
  if (whole > 0) parts.push(`${whole} ${whole === 1 ? "year" : "years"}`);
  if (months > 0) parts.push(`${months} ${months === 1 ? "month" : "months"}`);
  return parts.join(" ");
}

export function formatAsThousand(text: string | number, separator = "."): string {
  // A number's decimals go with Math.trunc; in a text "," starts the decimals and "." only groups.
  const whole = typeof text === "number" ? String(Math.trunc(text)) : text.split(",")[0];
  return whole.replace(/\D/g, "").replace(/\B(?=(\d{3})+(?!\d))/g, separator);
}

export function addColonEveryTwoCharacters(text: string): string {
  return (text.match(/.{1,2}/g) ?? []).join(":");
}

export function convertToCapitalCase(text: string): string {
  return text.toLowerCase().replace(/\b\w/g, (c) => c.toUpperCase());
}

export function toTitleCase(text: string): string {
  return text
    .split(" ")
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1).toLowerCase() : word))
    .join(" ");
}

export const capitalizeFirstLetter = (text: string): string => (text ? text[0].toUpperCase() + text.slice(1) : text);

export function formatBankNumber(text: string | number): string {
  return String(text).replace(/\B(?=(\d{3})+(?!\d))/g, " ");
}

export function formatTrxDate(date: string): string {
  return date.replace(/^(\d{2})-(\d{2})-(\d{4})$/, "$1/$2/$3");
}

export function maskUserId(id: string): string {
  if (!id) return "";
  if (id.length <= 4) return "*".repeat(id.length);
  return id.slice(0, 2) + "*".repeat(id.length - 4) + id.slice(-2);
}

/** The text of an HTML fragment, one line per line break, lines trimmed, empty ones dropped. */
export function extractTextLines(html: string): string[] {
  // A parsed document is inert (no script runs, nothing loads); what scripts and styles hold is
  // no text for the reader.
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const el of Array.from(doc.querySelectorAll("script, style, noscript, template"))) el.remove();
  for (const br of Array.from(doc.querySelectorAll("br"))) br.replaceWith("\n");
  return (doc.body.textContent ?? "")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

// Reading and stepping the page's number fields: "." groups thousands, "," marks decimals.

/** A stepper gives the step at a value, for a step up or down (a price band's tick). */
export type Stepper = (value: number, direction: "up" | "down") => number;

const groupThousands = (digits: string) => digits.replace(/\B(?=(\d{3})+(?!\d))/g, ".");

export interface TypedNumber {
  value: number;
  /** The text to show: grouped whole part, and with decimals the "," and the decimals as typed. */
  text: string;
}

/** What a typed text reads as. Anything but digits, "," and "." is dropped; "." only groups. */
export function readTypedNumber(typed: string, enableDecimal = false, decimalPoint = 2): TypedNumber {
  const cleaned = typed.replace(/[^0-9,.]/g, "").replace(/\./g, "");
  const comma = cleaned.indexOf(",");
  let whole = comma < 0 ? cleaned : cleaned.slice(0, comma);
  let decimals = comma < 0 ? null : cleaned.slice(comma + 1).replace(/,/g, "");
  if (!enableDecimal) decimals = null;
  if (decimals !== null) decimals = decimals.slice(0, decimalPoint);
  whole = whole.replace(/^0+(?=\d)/, "");
  if (whole === "") whole = "0";
  const value = Number(decimals ? `${whole}.${decimals}` : whole);
  return { value, text: groupThousands(whole) + (decimals !== null ? `,${decimals}` : "") };
}

/** The shown text of a value. */
export function formatFieldValue(value: number, enableDecimal = false, decimalPoint = 2): string {
  if (!Number.isFinite(value)) return "0";
  const negative = value < 0;
  const abs = Math.abs(value);
  let text: string;
  if (enableDecimal && !Number.isInteger(abs)) {
    const [whole, dec] = abs.toFixed(decimalPoint).split(".");
    const trimmed = dec.replace(/0+$/, "");
    text = groupThousands(whole) + (trimmed ? `,${trimmed}` : "");
  } else {
    text = groupThousands(Math.trunc(abs).toString());
  }
  return (negative ? "-" : "") + text;
}

/** Whether a value may replace the current one. */
export const withinLimits = (value: number, min?: number, max?: number) =>
  !(min !== undefined && value < min) && !(max !== undefined && value > max);

const mod = (value: number, step: number) => (step > 0 ? ((value % step) + step) % step : 0);

/** The next valid value up: to the next multiple of the step at this value. */
export function stepUp(value: number, stepper?: Stepper): number {
  const s = stepper ? stepper(value, "up") : 1;
  return value - mod(value, s) + s;
}

/** The next valid value down, never below 0 (the value stays when it would be). */
export function stepDown(value: number, stepper?: Stepper): number {
  const s0 = stepper ? stepper(value, "up") : 1;
  const s = stepper ? stepper(value - mod(value, s0), "down") : 1;
  if (value - s < 0) return value;
  return value - mod(value, s) - s;
}

/**
 * The older field's key rule in decimal mode: only digits and ","; no "," as the whole text or a
 * second one; no deleting at a thousand separator. `caret` is the position before the key.
 */
export function acceptsDecimalKey(text: string, key: string, caret: number = text.length): boolean {
  if (key === "Backspace") return text[caret - 1] !== ".";
  if (key === "Delete") return text[caret] !== ".";
  if (key.length !== 1) return true;
  if (/[0-9]/.test(key)) return true;
  if (key !== ",") return false;
  return text !== "" && !text.includes(",");
}

const counts = (c: string) => (c >= "0" && c <= "9") || c === ",";

/**
 * Where the caret goes once a typed text is shown reformatted: after as many digits (and decimal
 * commas) as stood before it in the typed text, so a key typed next lands where the user left off
 * and not at the end where the browser puts the caret of a rewritten value.
 */
export function caretAfterReformat(typed: string, caret: number, shown: string): number {
  let want = 0;
  for (const c of typed.slice(0, caret)) if (counts(c)) want += 1;
  // A cleared field shows its 0 with the caret after it, so the next digit takes the 0's place.
  if (![...typed].some(counts)) return shown.length;
  if (want === 0) {
    const first = [...shown].findIndex(counts);
    return first < 0 ? shown.length : first;
  }
  let seen = 0;
  for (let i = 0; i < shown.length; i++) {
    if (counts(shown[i]) && ++seen === want) return i + 1;
  }
  return shown.length;
}

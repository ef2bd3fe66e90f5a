// The financial highlights' and ratios' tables, reshaped from the statement charts and the statistics
// rows: one row per statement line, one column per period, newest first.
import { formatAsThousand, formatNumber } from "../../libraries/format";

/** A statement chart as the stock-financial service sends it: one series per label. */
export interface StatementChart {
  x: string[];
  label: string[];
  [series: string]: unknown;
}

export interface StatementRow {
  label: string;
  /** period label to the short-form figure */
  values: Record<string, string>;
}

export interface StatementTable {
  columns: string[];
  rows: StatementRow[];
}

/** A label's series key: lower case, without blanks ("Total Asset" is "totalasset"). */
export const seriesKey = (label: string): string => label.toLowerCase().replace(/\s+/g, "");

/** The periods newest first: years by value, other labels in the reverse of the answer's order. */
export function periodColumns(periods: readonly string[]): string[] {
  if (periods.length > 0 && periods.every((p) => /^\d+$/.test(p))) return [...periods].sort((a, b) => Number(b) - Number(a));
  return [...periods].reverse();
}

/** The rows of one statement; `reversed` shows its labels bottom up (income and cash flow). */
export function statementTable(chart: StatementChart, reversed: boolean): StatementTable {
  const columns = periodColumns(chart.x ?? []);
  const labels = reversed ? [...(chart.label ?? [])].reverse() : (chart.label ?? []);
  const rows = labels.map((label) => {
    const series = chart[seriesKey(label)];
    const values: Record<string, string> = {};
    (chart.x ?? []).forEach((period, i) => {
      const v = Array.isArray(series) ? series[i] : undefined;
      values[period] = typeof v === "number" ? formatNumber(v) : "0";
    });
    return { label, values };
  });
  return { columns, rows };
}

/** A statistics row as the page reads it: figures by their keys, null where there is none. */
export type StatisticRow = Record<string, unknown>;

export interface RatioRow {
  label: string;
  value: string;
  heading?: boolean;
}

const number = (row: StatisticRow | undefined, key: string): number => {
  const v = row?.[key];
  return typeof v === "number" ? v : 0;
};
const thousands = (n: number) => (n < 0 ? "-" : "") + (formatAsThousand(Math.trunc(Math.abs(n))) || "0");
const percent = (n: number) => `${n.toFixed(2).replace(".", ",")}%`;
const two = (n: number) => n.toFixed(2).replace(".", ",");

/** The valuation tab: the rows the record fills, and 0 for those it has no field for. */
export function valuationRows(row: StatisticRow | undefined): RatioRow[] {
  return [
    { label: "PE", value: thousands(number(row, "peratio(annualised)")) },
    { label: "EPS per Share (Annualized)", value: "0" },
    { label: "EPS Growth (%)", value: percent(number(row, "peratio(ttm)")) },
    { label: "PBV", value: two(number(row, "pricetobookvalue")) },
    { label: "BV per Share", value: "0" },
    { label: "PEG", value: "0" },
    { label: "EV/EBITDA", value: "0" },
    { label: "Dividend Yield", value: "0" },
  ];
}

export function keyRatioRows(row: StatisticRow | undefined): RatioRow[] {
  return [
    { label: "Profitability", value: "", heading: true },
    { label: "Gross Profit Margin (%)", value: percent(number(row, "grossprofitmargin")) },
    { label: "Operating Profit Margin (%)", value: percent(number(row, "operatingprofitmargin")) },
    { label: "Net Profit Margin (%)", value: percent(number(row, "netprofit")) },
    { label: "ROA (%)", value: percent(number(row, "returnonasset")) },
    { label: "ROE (%)", value: percent(number(row, "returnonequity")) },
    { label: "Stablility", value: "", heading: true },
    { label: "Current Ratio", value: two(0) },
    { label: "Dept to Equity", value: two(0) },
    { label: "Interest Coverage", value: two(0) },
    { label: "Net Debt", value: "0" },
  ];
}

// The seasonality table: the chosen years newest first between their average and the share of
// years up, with each cell's text and colour.
import type { SeasonalityRow } from "./statistics_records";

export const MONTHS = ["Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"];

/** The answer's years, newest first. */
export function seasonYears(rows: readonly SeasonalityRow[]): string[] {
  return rows
    .map((r) => r.col)
    .filter((c) => /^\d{4}$/.test(c))
    .sort((a, b) => Number(b) - Number(a));
}

export interface SeasonTable {
  average: number[];
  years: Array<{ year: string; months: Array<number | null> }>;
  percent: number[];
}

export function seasonTable(rows: readonly SeasonalityRow[], start: string, end: string): SeasonTable {
  const chosen = rows
    .filter((r) => /^\d{4}$/.test(r.col) && Number(r.col) >= Number(start) && Number(r.col) <= Number(end))
    .sort((a, b) => Number(b.col) - Number(a.col));
  const average: number[] = [];
  const percent: number[] = [];
  for (let m = 0; m < 12; m++) {
    const values = chosen.map((r) => r.datarate?.[m]).filter((v): v is number => typeof v === "number");
    average.push(values.length ? Math.round((values.reduce((s, v) => s + v, 0) / values.length) * 100) / 100 : 0);
    percent.push(chosen.length ? Math.round((values.filter((v) => v > 0).length / chosen.length) * 100) : 0);
  }
  return {
    average,
    years: chosen.map((r) => ({ year: r.col, months: MONTHS.map((_, m) => (typeof r.datarate?.[m] === "number" ? r.datarate[m] : null)) })),
    percent,
  };
}

export function returnText(value: number | null): string {
  if (value === null) return "-";
  return value > 0 ? `+${value.toFixed(2)}` : value.toFixed(2);
}

export function returnColour(value: number | null): string {
  if (value === null || value === 0) return "#3D3D3D";
  const size = Math.abs(value);
  if (value > 0) return size < 5 ? "#1A3326" : size < 15 ? "#056636" : "#089950";
  return size < 5 ? "#801922" : size < 15 ? "#B22833" : "#F23645";
}

export const percentColour = (value: number) => (value >= 50 ? "#089950" : "#F23645");

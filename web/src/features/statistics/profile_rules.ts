// A company's people and holders as the profile views show them.
import type { EmployeeDetail } from "./statistics_records";

/** A name or holder without the ": " or "- " the broker writes before it, and without its blanks. */
export function cleanName(text: string): string {
  return (text ?? "").trim().replace(/^(:\s*|-\s+)/, "").trim();
}

/** A holding "51,50" or "51.50" as the number 51.5; 0 when it is none. */
export function holdingPercent(text: string): number {
  const n = Number.parseFloat((text ?? "").trim().replace(",", "."));
  return Number.isFinite(n) ? n : 0;
}

export interface HolderRow {
  name: string;
  shares: number;
  percent: number;
}

export function shareholderRows(holders: readonly EmployeeDetail[], outstanding: number): HolderRow[] {
  return holders.map((h) => {
    const percent = holdingPercent(h.value);
    return { name: cleanName(h.key), shares: (outstanding * percent) / 100, percent };
  });
}

/** The directors then the commissioners, each with the holding of the shareholder of that name. */
export function boardHoldingRows(
  directors: readonly EmployeeDetail[],
  commissioners: readonly EmployeeDetail[],
  holders: readonly EmployeeDetail[],
  outstanding: number,
): HolderRow[] {
  const held = new Map(holders.map((h) => [cleanName(h.key), holdingPercent(h.value)]));
  return [...directors, ...commissioners].map((p) => {
    const name = cleanName(p.value);
    const percent = held.get(name) ?? 0;
    return { name, shares: (outstanding * percent) / 100, percent };
  });
}

export interface BoardRow {
  position: string;
  names: string[];
}

/** The board by position, in the order each position first appears. */
export function boardRows(directors: readonly EmployeeDetail[], commissioners: readonly EmployeeDetail[]): BoardRow[] {
  const rows: BoardRow[] = [];
  for (const p of [...directors, ...commissioners]) {
    const position = cleanName(p.key);
    const name = (p.value ?? "").replace(/:/g, "").trim();
    const row = rows.find((r) => r.position === position);
    if (row) row.names.push(name);
    else rows.push({ position, names: [name] });
  }
  return rows;
}

/** Table rows with the key written only on the first of consecutive rows that share it. */
export function groupedRows(list: readonly EmployeeDetail[]): Array<{ key: string; value: string }> {
  return list.map((e, i) => ({
    key: i > 0 && list[i - 1].key === e.key ? "" : e.key,
    value: (e.value ?? "").trim().replace(/^:/, "").trim() || "-",
  }));
}

const MONTHS_ID = ["Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"];

/** "2024-12-31" as "31 Des 2024"; the text itself when it is no date. */
export function indonesianDate(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? "");
  if (!m) return text;
  const month = Number(m[2]);
  if (month < 1 || month > 12) return text;
  return `${Number(m[3])} ${MONTHS_ID[month - 1]} ${m[1]}`;
}

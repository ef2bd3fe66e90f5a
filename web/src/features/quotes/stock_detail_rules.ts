// The stock detail's price line: the change with its sign and its percent of the previous close.

/** "+25 (0.25%)", "-10 (-0.10%)", "0 (0.00%)"; percent = (last − prev) / prev × 100, two decimals. */
export function changeText(last: number, prev: number): string {
  const change = last - prev;
  const percent = prev ? Math.round((change / prev) * 10000) / 100 : 0;
  const plus = (n: number) => (n > 0 ? "+" : "");
  return `${plus(change)}${change} (${plus(percent)}${percent.toFixed(2)}%)`;
}

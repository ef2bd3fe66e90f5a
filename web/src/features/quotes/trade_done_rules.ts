// The market utility's trade-done texts of one stock, read into rows: "price#lot|..." for the done
// list of the order forms, "B:price#shares|...-S:price#shares|..." for the book's lots by side.

export interface DoneRow {
  price: number;
  lot: number;
  value: number;
}

export interface SideDoneRow {
  price: number;
  buyLot: number;
  sellLot: number;
  buyValue: number;
  sellValue: number;
}

const SHARES_PER_LOT = 100;

/** "price#amount" items split by "|"; empty or unreadable items are skipped. */
function items(text: string): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const item of text.split("|")) {
    if (!item.trim()) continue;
    const [p, a] = item.split("#");
    const price = Math.trunc(Number(p));
    const amount = Math.trunc(Number(a));
    if (Number.isFinite(price) && Number.isFinite(amount) && p?.trim() && a?.trim()) out.push([price, amount]);
  }
  return out;
}

/** The done list: one row a price, value = price × lot, in the answer's order. */
export function doneRows(answer: unknown): DoneRow[] {
  if (typeof answer !== "string") return [];
  return items(answer).map(([price, lot]) => ({ price, lot, value: price * lot }));
}

/** The lots and values bought and sold at each price, highest price first. */
export function sideDoneRows(answer: unknown): SideDoneRow[] {
  if (typeof answer !== "string") return [];
  const byPrice = new Map<number, SideDoneRow>();
  for (const part of answer.split("-")) {
    const side = part.startsWith("B:") ? "buy" : part.startsWith("S:") ? "sell" : null;
    if (!side) continue;
    for (const [price, shares] of items(part.slice(2))) {
      const row = byPrice.get(price) ?? { price, buyLot: 0, sellLot: 0, buyValue: 0, sellValue: 0 };
      if (side === "buy") {
        row.buyLot += shares / SHARES_PER_LOT;
        row.buyValue += price * shares;
      } else {
        row.sellLot += shares / SHARES_PER_LOT;
        row.sellValue += price * shares;
      }
      byPrice.set(price, row);
    }
  }
  return [...byPrice.values()].sort((a, b) => b.price - a.price);
}

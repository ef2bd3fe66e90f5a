// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { rowsOfTab, shownDate, type RdnRow } from "./rdn_history_widget";

const row = (subject: string, value: number): RdnRow => ({ date: "2026-12-16", subject, status: "OK", desc: "", value });

describe("RDN history", () => {
  it("keeps the known kinds on Semua and one kind on its own tab", () => {
    const rows = [row("Settlement", 1), row("Dividen", 2), row("Tarik Dana", -3), row("Other", 4)];
    expect(rowsOfTab(rows, "Semua").map((r) => r.value)).toEqual([1, 2, -3]);
    expect(rowsOfTab(rows, "Dividen").map((r) => r.value)).toEqual([2]);
  });

  it("shows a date as day, month and year, and '-' for what is none", () => {
    expect(shownDate("2026-12-16")).toBe("16/12/2026");
    expect(shownDate("2026-12-16 10:00:00")).toBe("16/12/2026");
    expect(shownDate("soon")).toBe("-");
  });
});

describe("stock movement", () => {
  it("reads the positional rows, I as IN and anything else as OUT, numbers from text", async () => {
    const { movementRows } = await import("./stock_movement_widget");
    const rows = movementRows({ data: [[1, "2026-12-16", "TLKM", "C", "Buy", "I", "200", "100", "4000", "400000"], [2, "2026-12-16", "TLKM", "C", "Sell", "O", 100, 100, 4100, 410000], "x"] });
    expect(rows.map((r) => [r.inOut, r.stockBalance, r.stockAmount])).toEqual([
      ["IN", 200, 400000],
      ["OUT", 100, 410000],
    ]);
    expect(movementRows({ error: "x" })).toEqual([]);
  });
});

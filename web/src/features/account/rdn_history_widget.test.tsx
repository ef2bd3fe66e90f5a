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

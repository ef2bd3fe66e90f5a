import { describe, expect, it } from "vitest";

import { doneRows, sideDoneRows } from "./trade_done_rules";

describe("trade done texts", () => {
  it.each([
    ["items in order, value = price × lot", "5000#12|4990#3", [{ price: 5000, lot: 12, value: 60000 }, { price: 4990, lot: 3, value: 14970 }]],
    ["empty and unreadable items skipped", "|5000#2||x#1|4990#|", [{ price: 5000, lot: 2, value: 10000 }]],
    ["an empty answer", "", []],
    ["not a text", null, []],
  ])("done list: %s", (_name, answer, rows) => {
    expect(doneRows(answer)).toEqual(rows);
  });

  it("by side: shares as lots, values in rupiah, one row a price, highest first", () => {
    expect(sideDoneRows("B:4990#200|5000#1000-S:5000#300|5010#100")).toEqual([
      { price: 5010, buyLot: 0, sellLot: 1, buyValue: 0, sellValue: 501000 },
      { price: 5000, buyLot: 10, sellLot: 3, buyValue: 5000000, sellValue: 1500000 },
      { price: 4990, buyLot: 2, sellLot: 0, buyValue: 998000, sellValue: 0 },
    ]);
  });

  it("by side: one side empty, or nothing traded", () => {
    expect(sideDoneRows("B:-S:100#500")).toEqual([{ price: 100, buyLot: 0, sellLot: 5, buyValue: 0, sellValue: 50000 }]);
    expect(sideDoneRows("B:-S:")).toEqual([]);
    expect(sideDoneRows(undefined)).toEqual([]);
  });
});

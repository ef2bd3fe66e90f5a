import { describe, expect, it } from "vitest";

import { activityData, netLines, shareText } from "./foreign_domestic_rules";
import { topStockRows } from "./top_stock_rules";

describe("the foreign and domestic figures", () => {
  it("labels a net of 0 as buying, and adds negotiated and cash together", () => {
    const lines = netLines([
      { trxType: "A", val: 0 },
      { trxType: "R", val: -1500 },
      { trxType: "N", val: 200 },
      { trxType: "T", val: -50 },
    ]);
    expect(lines).toEqual([
      { label: "Net Foreign Buy (All Market)", value: 0, buy: true },
      { label: "Net Foreign Sell (Regular)", value: 1500, buy: false },
      { label: "Net Foreign Buy (Tunai & Nego)", value: 150, buy: true },
    ]);
  });

  it("writes each side's share of a block with a decimal comma, 0 for an empty block", () => {
    const d = activityData({ value: { foreign: { buy: 30, sell: 10 }, domestic: { buy: 40, sell: 20 } } });
    expect(shareText(d.value, "foreign")).toBe("40,00%");
    expect(shareText(d.value, "domestic")).toBe("60,00%");
    expect(shareText(d.volume, "foreign")).toBe("0,00%");
  });
});

describe("the top stock rows", () => {
  const entry = (code: string, b: number, s: number) => ({ "1": code, "2": "1000", "3": "10", "4": "100.5", "5": String(b), "6": String(s) });

  it("a buy list of 50 beside a sell list of 30 gives 50 rows, the last 20 with '-' sell codes", () => {
    const buy = Array.from({ length: 50 }, (_, i) => entry(`B${i}`, 5, 3));
    const sell = Array.from({ length: 30 }, (_, i) => entry(`S${i}`, 5, 3));
    const rows = topStockRows(buy, sell, true);
    expect(rows).toHaveLength(50);
    expect(rows.slice(30).every((r) => r.sell.code === "-" && r.sell.value === 0)).toBe(true);
    expect(rows[29].sell.code).toBe("S29");
  });

  it("net shows bought less sold trades on both sides; gross each side's own", () => {
    const [net] = topStockRows([entry("BBCA", 9, 4)], [entry("TLKM", 2, 7)], true);
    expect([net.buy.freq, net.sell.freq]).toEqual([5, -5]);
    const [gross] = topStockRows([entry("BBCA", 9, 4)], [entry("TLKM", 2, 7)], false);
    expect([gross.buy.freq, gross.sell.freq]).toEqual([9, 7]);
  });
});

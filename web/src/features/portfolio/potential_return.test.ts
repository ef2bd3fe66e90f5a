import { describe, expect, it } from "vitest";

import { priced } from "../../context/stores/stock_position_store";
import { historyRows, historyStart, periodRows, potentialGrowth, rowDate, todayRow, type ReturnRow } from "./potential_return";

const row = (date: string, asset: number, flows: Partial<ReturnRow> = {}): ReturnRow => ({
  date,
  marketValue: asset,
  cashAvailable: 0,
  change: 0,
  deposit: 0,
  withdraw: 0,
  gainloss: 0,
  yield: 0,
  pbDepositValue: 0,
  pbWithdrawValue: 0,
  ...flows,
});
const day = (y: number, m: number, d: number) => new Date(y, m - 1, d);

describe("potential return", () => {
  it("asks from the earlier of the month before and two weeks before the range", () => {
    expect(historyStart(day(2026, 3, 1))).toEqual(day(2026, 2, 1));
    expect(historyStart(day(2026, 3, 31))).toEqual(day(2026, 2, 1));
    expect(historyStart(day(2026, 1, 1))).toEqual(day(2025, 12, 1));
  });

  it("reads the service's rows, newest first, without today's and days holding nothing", () => {
    const answer = { data: [[1, "2026-03-02", "C", "100", "50", "0", "10", "5", "0", "0"], [2, "2026-03-03", "C", "0", "0", "0", "0", "0", "0", "0"], [3, "2026-03-04", "C", "1", "1"], "x"] };
    expect(historyRows(answer, "2026-03-04")).toEqual([row("2026-03-02", 100, { cashAvailable: 50, withdraw: 10, gainloss: 5 })]);
    expect(historyRows({ error: "x" }, "2026-03-04")).toEqual([]);
  });

  it("lists a daily range from its anchor before the start, which is the beginning and not listed", () => {
    const rows = [row("2026-03-31", 130, { gainloss: 10 }), row("2026-03-15", 120, { deposit: 5 }), row("2026-02-27", 100), row("2026-02-14", 90)];
    const shown = periodRows(rows, day(2026, 3, 1), "Daily");
    expect(shown.listed.map((r) => [r.date, r.change])).toEqual([
      ["2026-03-31", 10],
      ["2026-03-15", 20],
    ]);
    expect(shown.listed[0].yield).toBeCloseTo(10 / 120);
    expect(shown.beginning?.date).toBe("2026-02-27");
    expect(potentialGrowth(shown)).toBe(130 - 100 - 5);
    // Without history before the start there is no beginning; the oldest listed row has no change.
    const young = periodRows(rows.slice(0, 2), day(2026, 3, 1), "Daily");
    expect(young.beginning).toBeNull();
    expect(young.listed.at(-1)?.change).toBe(0);
    expect(potentialGrowth(young)).toBe(130 - 5);
  });

  it("keeps a month's latest row with the month's flows summed, the month before the range as its beginning", () => {
    const rows = [row("2026-03-20", 150, { deposit: 10 }), row("2026-03-02", 140, { deposit: 5, pbWithdrawValue: 2 }), row("2026-02-27", 120), row("2026-02-03", 110, { withdraw: 4 })];
    const shown = periodRows(rows, day(2026, 3, 1), "Monthly");
    expect(shown.listed).toHaveLength(1);
    expect(shown.listed[0]).toMatchObject({ date: "2026-03-20", deposit: 15, pbWithdrawValue: 2, change: 30 });
    expect(shown.beginning).toMatchObject({ date: "2026-02-27", withdraw: 4 });
    expect(rowDate("2026-03-20", "Monthly")).toBe("Mar 2026");
    expect(rowDate("2026-03-20", "Daily")).toBe("20 Mar 2026");
  });

  it("values today from the live positions, the cash and today's settlement", () => {
    const position = priced({ instrCode: "TLKM", instrQty: 200, sellQty: 200, avgPrice: 4000, reffPrice: 0, latestPrice: { boardcode: "RG", secCode: "TLKM", last: 4100, change: 100, changepct: 2.5, prev: 4000 } }, 4100, 200);
    const settlement = { date: "T+0", deposit: 7, net: 0, outstanding: 0, payable: 0, receive: 0, settlepos: 0, withdraw: 150000, overdue: 0, netcash: 0 };
    expect(todayRow("2026-12-17", [position], 1_000_000, settlement)).toMatchObject({ marketValue: 820000, cashAvailable: 1_000_000, change: 20000, gainloss: 20000, deposit: 7, withdraw: 150000 });
  });
});

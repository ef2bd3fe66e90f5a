// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { applyTick, priced, settlementDays, type PositionRow } from "./stock_position_store";

const row = (over: Partial<PositionRow> = {}): PositionRow => ({
  ...priced({ instrCode: "BBCA", instrQty: 10, sellQty: 6, avgPrice: 50, reffPrice: 0, latestPrice: null }, 55, 6),
  ...over,
});

describe("stock positions", () => {
  it("prices a row as the core does", () => {
    const r = row();
    expect([r.buy_value, r.eqMkt, r.uglv, r.glpct, r.pct, r.gainLoss, r.reffPrice]).toEqual([500, 550, 50, 10, 0.1, -30, 55]);
    const free = priced({ instrCode: "X", instrQty: 10, sellQty: 10, avgPrice: 0, reffPrice: 0, latestPrice: null }, 20, 10);
    expect([free.pct, free.glpct, free.uglv]).toEqual([0, 0, 200]);
  });

  it("reprices only the rows of the message's stock, and ignores a message without a price", () => {
    const rows = [row(), row({ instrCode: "TLKM" })];
    const after = applyTick(rows, { seccode: "BBCA", last: 60, change: 5, changepct: 9.09, prev: 55, boardcode: "RG" }, (r) => r.sellQty);
    expect(after[0].eqMkt).toBe(600);
    expect(after[0].gainLoss).toBe(-60);
    expect(after[0].latestPrice).toEqual({ boardcode: "RG", secCode: "BBCA", last: 60, change: 5, changepct: 9.09, prev: 55 });
    expect(after[1]).toBe(rows[1]);
    expect(applyTick(rows, { seccode: "BBCA", last: 0 }, (r) => r.sellQty)).toBe(rows);
    expect(applyTick(rows, { seccode: "ASII", last: 10 }, (r) => r.sellQty)).toBe(rows);
  });

  it("reads the schedule's day entries, missing numbers as 0", () => {
    const days = settlementDays({ settlement: [{ date: "16-12-2026", receive: 5, "outstanding/cash": 7 }, { date: "17-Dec-2026" }] });
    expect(days.map((d) => d.date)).toEqual(["T+0 (16-Dec-2026)", "T+1 (17-Dec-2026)"]);
    expect([days[0].receive, days[0].outstanding, days[0].payable]).toEqual([5, 7, 0]);
    expect(settlementDays({ error: "x" })).toEqual([]);
  });
});

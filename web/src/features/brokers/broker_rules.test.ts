import { describe, expect, it } from "vitest";

import { flowPeriodCode, flowSeries, netAfterTrade, pairRows, periodRange, selectedPeriod, sortSides, topBrokerRows } from "./broker_rules";

const day = (y: number, m: number, d: number) => new Date(y, m - 1, d);
const LAST = day(2026, 3, 16);
const TODAY = day(2026, 3, 17);

describe("the broker flow's period code", () => {
  it.each([
    ["one day on the last date", day(2026, 3, 16), LAST, "1D"],
    ["a week", day(2026, 3, 9), LAST, "1W"],
    ["a month, same day of the month", day(2026, 2, 16), LAST, "1M"],
    ["29 days on another day of the month", day(2026, 2, 15), LAST, "R"],
    ["three months", day(2025, 12, 16), LAST, "3M"],
    ["from 1 January of this year", day(2026, 1, 1), LAST, "YTD"],
    ["a year", day(2025, 3, 16), LAST, "1Y"],
    ["a range not ending on the last date", day(2026, 3, 9), day(2026, 3, 13), "R"],
  ])("%s", (_name, from, to, code) => {
    expect(flowPeriodCode(from, to, LAST, TODAY)).toBe(code);
  });

  it("is R while the last date is unknown, and every button's range reads back as its period", () => {
    expect(flowPeriodCode(LAST, LAST, null, TODAY)).toBe("R");
    for (const p of ["1D", "1W", "1M", "3M", "YTD", "1Y"] as const) {
      const r = periodRange(p, LAST);
      expect(flowPeriodCode(r.from, r.to, LAST, TODAY)).toBe(p);
      expect(selectedPeriod(r.from, r.to, LAST)).toBe(p);
    }
  });
});

describe("the two-sided tables", () => {
  it("Nego turns the net flag off and leaving it gives back what it was", () => {
    let s = { trade: "A", isNet: true, kept: null as boolean | null };
    s = netAfterTrade(s, "N");
    expect(s.isNet).toBe(false);
    s = netAfterTrade({ ...s, isNet: false }, "R");
    expect(s).toEqual({ trade: "R", isNet: true, kept: null });
    // Off before Nego stays off after it.
    s = netAfterTrade(netAfterTrade({ trade: "A", isNet: false, kept: null }, "N"), "T");
    expect(s.isNet).toBe(false);
  });

  it("pairs buyer i with seller i, the shorter side's cells empty", () => {
    const rows = pairRows([{ broker: "YP" }], [{ broker: "CC" }, { broker: "AK" }, { broker: "KZ" }]);
    expect(rows.map((r) => [r.no, r.buy?.broker, r.sell?.broker])).toEqual([
      [1, "YP", "CC"],
      [2, undefined, "AK"],
      [3, undefined, "KZ"],
    ]);
  });

  it("sorts both lists by one field's absolute value, texts alphabetically, ties in the server's order", () => {
    const buyer = [
      { broker: "YP", value: 5 },
      { broker: "CC", value: -9 },
      { broker: "AK", value: 7 },
    ];
    const seller = [
      { broker: "KZ", value: 1 },
      { broker: "ZP", value: -3 },
    ];
    const byValue = sortSides(buyer, seller, { field: "value", desc: true });
    expect(byValue.buyer.map((b) => b.broker)).toEqual(["CC", "AK", "YP"]);
    expect(byValue.seller.map((b) => b.broker)).toEqual(["ZP", "KZ"]);
    expect(sortSides(buyer, seller, { field: "broker", desc: false }).buyer.map((b) => b.broker)).toEqual(["AK", "CC", "YP"]);
    expect(sortSides(buyer, seller, null).buyer).toEqual(buyer);
  });
});

describe("the top broker's rows", () => {
  it("adds the totals of value, volume and frequency and ranks by total value", () => {
    const rows = topBrokerRows([
      { "1": "YP", "2": "Yudha", "3": "10", "4": "30", "5": "20", "6": "100", "7": "50", "8": "3", "9": "2", "10": "local" },
      { "1": "AK", "2": "Arkadia", "3": "-5", "4": "40", "5": "45", "6": "1", "7": "2", "8": "1", "9": "1", "10": "foreign" },
    ]);
    expect(rows.map((r) => [r.code, r.totalValue, r.totalVolume, r.totalFreq, r.net])).toEqual([
      ["AK", 85, 3, 2, -5],
      ["YP", 50, 150, 5, 10],
    ]);
  });
});

describe("the flow's lines", () => {
  it("takes each point's value or volume of the shown brokers, 0 where a point lacks one", () => {
    const answer = {
      data: [
        { dateTime: "2026-03-16 09:00", price: 100, brokers: [{ code: "YP", value: 5, volume: 50 }] },
        { dateTime: "2026-03-16 09:15", price: 101, brokers: [{ code: "CC", value: -2, volume: -20 }, { code: "YP", value: 7, volume: 70 }] },
      ],
    };
    expect(flowSeries(answer, ["YP", "CC"], "value").map((s) => [s.code, s.values])).toEqual([
      ["CC", [0, -2]],
      ["YP", [5, 7]],
    ]);
    expect(flowSeries(answer, ["YP"], "volume")[0].values).toEqual([50, 70]);
  });
});

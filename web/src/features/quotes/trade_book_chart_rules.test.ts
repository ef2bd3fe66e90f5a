import { describe, expect, it } from "vitest";

import { candles, chartMinutes, labelStep, minuteText, netBars, priceAxis, pricedMinutes } from "./trade_book_chart_rules";

const at = (h: number, m: number) => Math.floor(new Date(2026, 11, 16, h, m, 0).getTime() / 1000);
const minute = (time: string, buyLot: number, sellLot: number) => ({ time, buyLot, sellLot, preLot: 0, postLot: 0 });

describe("trade book chart", () => {
  it("takes each minute's candle close; a minute without one repeats the price before it, the first the day's open", () => {
    const day = [
      { time: at(9, 1), close: 5010 },
      { time: at(9, 3), close: 5030 },
    ];
    const points = pricedMinutes([minute("09:00", 1, 0), minute("09:01", 2, 1), minute("09:02", 3, 1), minute("09:03", 3, 4)], day, 5000);
    expect(points.map((p) => p.price)).toEqual([5000, 5010, 5010, 5030]);
    expect(minuteText(at(9, 3))).toBe("09:03");
  });

  it("nets the first minute whole and the later ones by their change", () => {
    expect(netBars([minute("09:00", 10, 4), minute("09:01", 15, 4), minute("09:02", 15, 12)])).toEqual([6, 5, -8]);
    expect(netBars([])).toEqual([]);
  });

  it("pads the price axis by one tick each way, and shows at most six minute labels", () => {
    const tick = (price: number, direction: "up" | "down") => (price >= 5000 ? (direction === "down" && price === 5000 ? 5 : 25) : 5);
    expect(priceAxis([5000, 5100, 0], tick)).toEqual({ min: 4995, max: 5125 });
    expect(priceAxis([], tick)).toEqual({ min: 0, max: 1 });
    expect(labelStep(0)).toBe(1);
    expect(labelStep(30)).toBe(6);
    expect(labelStep(31)).toBe(7);
  });

  it("reads the answers: numbers from the chart's minutes, no candles from the no-data form", () => {
    expect(chartMinutes({ histories: [{ time: "09:00:00", buyLot: "3", sellLot: 2 }] })).toEqual([minute("09:00", 3, 2)]);
    expect(chartMinutes({ meta: {} })).toEqual([]);
    expect(candles({ s: "no_data" })).toEqual([]);
    expect(candles([{ time: 10, close: 5 }])).toEqual([{ time: 10, close: 5 }]);
  });
});

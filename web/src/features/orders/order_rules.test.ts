import { describe, expect, it } from "vitest";

import { getFraksi, type PriceBand } from "../../context/stores/fraksi_store";
import { stepDown, stepUp } from "../../components/forms/number_rules";
import {
  applyChange,
  buyPickLots,
  formComplete,
  initialValues,
  inlineMessages,
  marketEstimate,
  sellPickLots,
  splitMessage,
  type CheckContext,
  type OrderFormValues,
  type Side,
} from "./order_rules";

const BANDS: PriceBand[] = [
  { minPrice: 50, maxPrice: 199, fraction: 1 },
  { minPrice: 200, maxPrice: 499, fraction: 2 },
  { minPrice: 500, maxPrice: 1999, fraction: 5 },
];
const stepper = (code: string) => (price: number, direction: "up" | "down") => getFraksi(BANDS, code, price, direction);

describe("price fractions", () => {
  it.each([
    ["TLKM", 500, "down", 498],
    ["TLKM", 500, "up", 505],
    ["TLKM", 200, "down", 199],
    ["TLKM", 502, "up", 505],
    ["TLKM", 502, "down", 500],
    ["TLKM", 10, "up", 11],
    ["XABC", 153, "up", 154],
  ] as const)("%s at %d stepped %s is %d", (code, price, direction, want) => {
    expect(direction === "up" ? stepUp(price, stepper(code)) : stepDown(price, stepper(code))).toBe(want);
  });

  it("steps nothing below 0", () => expect(stepDown(0, stepper("TLKM"))).toBe(0));
  it("with no bands every price moves by 1", () => expect(getFraksi([], "TLKM", 2500, "up")).toBe(1));
});

const ctx = (over: Partial<CheckContext> = {}): CheckContext => ({
  bands: BANDS,
  account: "0010001T",
  isMarginStock: false,
  cashBalance: 10_000_000,
  buyingPower: 0,
  position: null,
  ...over,
});
const form = (side: Side, over: Partial<OrderFormValues>): OrderFormValues => {
  const v = { ...initialValues(side), stockCode: "TLKM", ...over };
  return { ...v, valuePrice: v.ordPrice * v.ordQty * 100 };
};

describe("inline checks", () => {
  it.each([
    ["a price off its tick", "buy", { ordPrice: 502, ordQty: 1 }, {}, ["Fraksi harga tidak sesuai"]],
    ["a warrant at any price", "buy", { stockCode: "XABC", ordPrice: 153, ordQty: 1 }, {}, []],
    ["a margin account and a stock that is not", "buy", { ordPrice: 500, ordQty: 1 }, { account: "0010001M" }, ["Bukan saham margin."]],
    ["a margin account and a margin stock", "buy", { ordPrice: 500, ordQty: 1 }, { account: "0010001M", isMarginStock: true }, []],
    ["more than the cash", "buy", { ordPrice: 1000, ordQty: 101 }, {}, ["Harga saham + biaya melebihi Cash Available"]],
    ["the whole cash", "buy", { ordPrice: 1000, ordQty: 100 }, {}, []],
    ["buying power not fetched", "buy", { ordPrice: 500, ordQty: 1, limit_selector: "buying_power" }, {}, ["Harga saham + biaya melebihi Buying Power"]],
    ["an advanced buy over the cash", "buy", { order_type: "advanced", ordPrice: 1000, ordQty: 200, triggerVal: 900, opr: 4 }, {}, []],
    ["10 lots of 500 shares", "sell", { ordPrice: 500, ordQty: 10 }, { position: { sellQty: 500, instrQty: 500 } }, ["Melebihi lot yang tersedia"]],
    ["5 lots of 500 shares", "sell", { ordPrice: 500, ordQty: 5 }, { position: { sellQty: 500, instrQty: 500 } }, []],
    ["no position", "sell", { ordPrice: 500, ordQty: 1 }, {}, ["Melebihi lot yang tersedia"]],
    ["an advanced sell against the whole holding", "sell", { order_type: "advanced", ordPrice: 500, ordQty: 8 }, { position: { sellQty: 0, instrQty: 800 } }, []],
  ] as const)("%s", (_name, side, values, over, want) => {
    expect(inlineMessages(side, form(side, values), ctx(over))).toEqual(want);
  });
});

describe("lots from a pick", () => {
  it.each([
    ["the whole cash keeps the fee back", 10_000_000, 1, 1000, 0.2, 99],
    ["the whole cash without a fee", 10_000_000, 1, 1000, 0, 100],
    ["a quarter", 10_000_000, 0.25, 1000, 0.2, 25],
    ["no price", 10_000_000, 0.5, 0, 0, 0],
    ["no cash", 0, 0.5, 1000, 0, 0],
  ])("buy: %s", (_name, limit, pick, price, fee, want) => expect(buyPickLots(limit, pick, price, fee)).toBe(want));

  it.each([
    [1000, 0.5, 5],
    [1000, 1, 10],
    [150, 0.5, 0],
    [0, 1, 0],
  ])("sell %d shares at %d: %d lots", (shares, pick, want) => expect(sellPickLots(shares, pick)).toBe(want));
});

describe("split rules", () => {
  it.each([
    ["Smart, 9 lots in 2", 3, "2,0,0", 9, "Min quantity per order split is 5"],
    ["Normal, 9 lots in 2", 1, "2,0,0", 9, ""],
    ["Normal, 3 lots in 2", 1, "2,0,0", 3, "Min quantity per order split is 2"],
    ["a count of 100", 1, "100,0,0", 1000, "Max split count is 99"],
    ["a count of 1", 1, "1,0,0", 10, "Min split count is 2"],
    ["Random without a range", 2, "2,0,0", 10, "Min and Max Range must greater than 0"],
    ["Random from above to", 2, "2,5,3", 10, "Max Range must greater than Min Range"],
    ["Random in range", 2, "2,3,5", 10, ""],
    ["no split", 0, "0,0,0", 1, ""],
  ] as const)("%s", (_name, mode, split, lots, want) => expect(splitMessage(mode, split, lots)).toBe(want));
});

describe("changes of the form", () => {
  it("an amount typed without a price goes back to 0", () => {
    expect(applyChange("buy", form("buy", { ordPrice: 0 }), { valuePrice: 5_000_000 })).toMatchObject({ valuePrice: 0, ordQty: 0 });
  });

  it("an amount buys whole lots and is kept as typed", () => {
    expect(applyChange("buy", form("buy", { ordPrice: 1000 }), { valuePrice: 5_050_000 })).toMatchObject({ valuePrice: 5_050_000, ordQty: 50 });
  });

  it("GTD, then a split, is back to EOT without a date", () => {
    const gtd = applyChange("buy", form("buy", { ordPrice: 1000, ordQty: 10 }), { timeInForce: "2" }, 0, new Date(2026, 11, 16));
    expect(gtd.orderPeriod).toEqual(new Date(2026, 11, 17));
    expect(applyChange("buy", gtd, { splitMode: 1, split: "2,0,0" })).toMatchObject({ timeInForce: "0", orderPeriod: null, splitMode: 1 });
  });

  it("a validity other than EOT switches the split off", () => {
    expect(applyChange("buy", form("buy", { splitMode: 1, split: "2,0,0" }), { timeInForce: "1" })).toMatchObject({ splitMode: 0, split: "0,0,0" });
  });

  it("a new order type starts from no lots, at the estimate for a market order", () => {
    const v = form("buy", { ordPrice: 1000, ordQty: 10, triggerVal: 5 });
    expect(applyChange("buy", v, { order_type: "market" }, 1250)).toMatchObject({ ordPrice: 1250, ordQty: 0, valuePrice: 0, marketType: "FAK", triggerVal: 0 });
    expect(applyChange("sell", form("sell", {}), { order_type: "advanced" })).toMatchObject({ opr: 4, advType: { value: 4, label: "Stop Loss" } });
  });

  it("a trailing stop is valued at its trigger", () => {
    const v = applyChange("sell", form("sell", { order_type: "advanced", advType: { value: 3, label: "Trailing Stop" }, ordPrice: 20, ordQty: 2 }), { triggerVal: 1000 });
    expect(v.valuePrice).toBe(200_000);
  });

  it("another stock clears the price and the lots", () => {
    expect(applyChange("buy", form("buy", { ordPrice: 1000, ordQty: 10 }), { stockCode: "BBCA" })).toMatchObject({ stockCode: "BBCA", ordPrice: 0, ordQty: 0, valuePrice: 0 });
  });
});

describe("a complete form", () => {
  it.each([
    ["a limit buy", "buy", { ordPrice: 1000, ordQty: 1 }, true],
    ["no stock", "buy", { stockCode: "", ordPrice: 1000, ordQty: 1 }, false],
    ["no lots", "buy", { ordPrice: 1000, ordQty: 0 }, false],
    ["GTD without a date", "buy", { ordPrice: 1000, ordQty: 1, timeInForce: "2" }, false],
    ["advanced without a trigger", "buy", { order_type: "advanced", ordPrice: 1000, ordQty: 1, opr: 4 }, false],
    ["advanced without an operator", "buy", { order_type: "advanced", ordPrice: 1000, ordQty: 1, triggerVal: 900 }, false],
    ["a broken split", "buy", { ordPrice: 1000, ordQty: 3, splitMode: 3, split: "2,0,0" }, false],
    ["a sell has no limit selector", "sell", { ordPrice: 1000, ordQty: 1 }, true],
  ] as const)("%s: %s", (_name, side, over, want) => expect(formComplete(side, form(side, over))).toBe(want));
});

describe("the market estimate", () => {
  const lv = (...prices: number[]) => prices.map((price) => ({ price }));
  it.each([
    ["buy, one level each side", "buy", { buyOrderBook: lv(990), sellOrderBook: lv(1000) }, 990],
    ["buy, the deepest offer", "buy", { buyOrderBook: lv(990, 985), sellOrderBook: lv(1000, 1005, 1010) }, 1010],
    ["buy, no offers: the upper limit", "buy", { buyOrderBook: lv(990), sellOrderBook: lv(), ara: 1250 }, 1250],
    ["buy, nothing: the last", "buy", { last: 1000 }, 1000],
    ["sell, one level each side", "sell", { buyOrderBook: lv(990), sellOrderBook: lv(1000) }, 1000],
    ["sell, the deepest bid", "sell", { buyOrderBook: lv(990, 985), sellOrderBook: lv(1000, 1005) }, 985],
    ["sell, no bids: the lower limit", "sell", { sellOrderBook: lv(1000, 1005), arb: 750 }, 750],
  ] as const)("%s", (_name, side, book, want) => expect(marketEstimate(side, book)).toBe(want));
});

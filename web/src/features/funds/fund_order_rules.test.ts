// The fund forms' arithmetic on decimal texts: what is typed, shown and sent, the conversions at a
// NAV, the checks before an order and a model portfolio's split.
import { describe, expect, it } from "vitest";

import {
  amountOfUnits,
  basketShares,
  BELOW_MINIMUM,
  decimalOfTyped,
  navDateText,
  OVER_CASH,
  redeemRefusal,
  shownDecimal,
  subscribeRefusal,
  unitsOfAmount,
  unitsOfShare,
} from "./fund_order_rules";

describe("fund order texts", () => {
  it.each([
    // typed, decimals, sent, shown
    ["1.000.000", 2, "1000000", "1.000.000"],
    ["1000000,5", 2, "1000000.5", "1.000.000,5"],
    ["12,345678", 5, "12.34567", "12,34567"],
    ["007", 2, "7", "7"],
    ["0", 2, "0", "0"],
    ["", 2, "", ""],
    ["abc", 2, "", ""],
    ["9007199254740993", 2, "9007199254740993", "9.007.199.254.740.993"],
  ])("%j with %i decimals is sent as %j and shown as %j", (typed, decimals, sent, shown) => {
    expect(decimalOfTyped(typed, decimals)).toBe(sent);
    expect(shownDecimal(sent)).toBe(shown);
  });

  it("convert between amount and units at the NAV without rounding units up", () => {
    expect(amountOfUnits("10", "1234.5678")).toBe("12345.67");
    expect(unitsOfAmount("1000000", "1234.5678")).toBe("810.00006");
    expect(unitsOfAmount("100", "3")).toBe("33.33333");
    expect(unitsOfAmount("100", "0")).toBe("0");
    // A share of a balance never exceeds it; the whole balance is the balance's own text.
    expect(unitsOfShare("12.3457", 0.25)).toBe("3.08642");
    expect(unitsOfShare("0.3", 0.1)).toBe("0.03");
    expect(unitsOfShare("123456789.123456789", 1)).toBe("123456789.123456789");
  });

  it("check a subscription against the fund's minimum, then the cash", () => {
    expect(subscribeRefusal("100000", "100000", "5000000")).toBeNull();
    expect(subscribeRefusal("99999", "100000", "5000000")).toBe(BELOW_MINIMUM);
    expect(subscribeRefusal("5000000.01", "100000", "5000000")).toBe(OVER_CASH);
    expect(subscribeRefusal("50", "100000", "10")).toBe(BELOW_MINIMUM);
  });

  it("check a redemption's worth against the position's minimum, 100.000 without one", () => {
    expect(redeemRefusal("99.999", { last_nav: "1000" })).toBe("Minimum redemption amount is IDR. 100.000");
    expect(redeemRefusal("100", { last_nav: "1000" })).toBeNull();
    expect(redeemRefusal("10", { last_nav: "1000", redMinVal: "5000" })).toBeNull();
    expect(redeemRefusal("1", { last_nav: "1000", redMinVal: 5000 })).toBe("Minimum redemption amount is IDR. 5.000");
  });

  it("split a model portfolio's amount by its allocation and mark the funds under their minimum", () => {
    const lines = [
      { code: "MM1", percent: 40, minimum: "100000" },
      { code: "FI1", percent: 60, minimum: "100000" },
    ];
    expect(basketShares("1000000", lines)).toEqual({
      shares: [
        { code: "MM1", amount: "400000" },
        { code: "FI1", amount: "600000" },
      ],
      below: [],
    });
    expect(basketShares("1000000", [lines[0], { ...lines[1], minimum: "1000000" }]).below).toEqual(["FI1"]);
  });

  it("read the catalogue's NAV date", () => {
    expect(navDateText("261217")).toBe("17 Dec 2026");
    expect(navDateText(undefined)).toBe("11 Nov 2011");
    expect(navDateText("bad")).toBe("");
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import type { CashPosition } from "../../context/stores/cash_position_store";
import { priced } from "../../context/stores/stock_position_store";
import { assetClasses } from "./asset_allocation_widget";

const cash = (over: Partial<CashPosition>): CashPosition => ({ accno: "0010001T", cashonhand: 0, tradingLimit: 0, cashBalance: 0, bonds: 0, mfBuyingPower: 0, cashAvailForWithdraw: 0, rratio: 0, ...over });

describe("asset allocation", () => {
  it("splits the account into stocks at market value, funds, bonds and cash", () => {
    const rows = [priced({ instrCode: "BBCA", instrQty: 100, sellQty: 100, avgPrice: 90, reffPrice: 0, latestPrice: null }, 100, 100)];
    const classes = assetClasses(rows, cash({ cashBalance: 5000, bonds: 0, mutualFund: 0 }));
    expect(classes.map((c) => [c.name, c.value, c.gl])).toEqual([
      ["Stock", 10000, 1000],
      ["M.Funds", 0, 0],
      ["Bond", 0, 0],
      ["Cash", 5000, 0],
    ]);
    expect(assetClasses([], undefined).every((c) => c.value === 0)).toBe(true);
  });
});

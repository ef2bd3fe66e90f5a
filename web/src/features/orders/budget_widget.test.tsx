// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { BUDGET_OVER_CASH, budgetDigits, budgetProblem } from "./budget_widget";

const CASH = { cashAvailForWithdraw: 8_000_000, cashBalance: 10_000_000 };

describe("the budget", () => {
  it.each([
    ["a budget within the cash", 5_000_000, CASH, ""],
    ["a budget of 0", 0, CASH, ""],
    ["more than may be withdrawn", 9_000_000, CASH, BUDGET_OVER_CASH],
    ["more than the balance", 11_000_000, { cashAvailForWithdraw: 20_000_000, cashBalance: 10_000_000 }, BUDGET_OVER_CASH],
    ["no cash loaded yet", 5_000_000, undefined, ""],
  ])("%s", (_name, amount, cash, want) => expect(budgetProblem(amount, cash)).toBe(want));

  it.each([
    ["10.000.000", "10000000"],
    ["Rp 1a2b3", "123"],
    ["007", "7"],
    ["", ""],
  ])("%j keeps %j", (typed, want) => expect(budgetDigits(typed)).toBe(want));
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { storeTestEachTest } from "../context/stores/store_test_fixture";
import { canAmend, canWithdraw } from "./order_windows";

const core = storeTestEachTest();

describe("order windows", () => {
  it.each([
    [{ state: "PRE_OPEN_NO_CANCEL" }, false, false],
    [{ state: "PRE_CLOSE_NO_CANCEL" }, false, false],
    [{ state: "BREAK", ntime: 100000 }, true, false],
    [{ state: "BREAK", ntime: 120000 }, true, true],
    [{ state: "BREAK", ntime: 140000 }, true, false],
    [{ state: "OPEN_SESSION_2", ntime: 140000 }, true, true],
    ["fail", true, true],
  ] as const)("withdraw and amend with the session %j", async (answer, withdraw, amend) => {
    core.handle("get_trading_session", (a) => {
      expect(a).toEqual({ paramType: "tradingsession" });
      if (answer === "fail") throw "down";
      return answer;
    });
    expect([await canWithdraw(), await canAmend()]).toEqual([withdraw, amend]);
  });
});

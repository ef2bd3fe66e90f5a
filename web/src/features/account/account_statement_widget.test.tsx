// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { periodErrors, plainFileName } from "./account_statement_widget";

describe("account statement", () => {
  it("saves a server's file name only as a plain name", () => {
    const cases: Array<[string, string]> = [
      ["statement-0010001T.pdf", "statement-0010001T.pdf"],
      ["../../.bashrc", "bashrc"],
      ["a/b\\c.pdf", "c.pdf"],
      ["..", "statement.pdf"],
      [".hidden.pdf", "hidden.pdf"],
      ["x..y.pdf", "x.y.pdf"],
      ["bad\u0000name:?.pdf", "badname.pdf"],
      ["", "statement.pdf"],
    ];
    for (const [given, saved] of cases) expect(plainFileName(given), given).toBe(saved);
  });

  it("asks for the period's fields and refuses a month after this one", () => {
    const today = new Date(2026, 11, 16);
    expect(periodErrors("Trade Confirmation", "", "", "", today).date).toBe("Date is required");
    expect(periodErrors("Monthly Statement", "", "", "", today)).toEqual({ date: "", month: "Month is required", year: "Year is required" });
    expect(periodErrors("Monthly Statement", "", "0", "2027", today).month).toBe("Period exceeded");
    expect(periodErrors("Monthly Statement", "", "11", "2026", today)).toEqual({ date: "", month: "", year: "" });
  });
});

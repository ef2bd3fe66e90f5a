import { describe, expect, it } from "vitest";

import { advancedValidity } from "./order_rows";

describe("advanced order validity", () => {
  const day = new Date(2026, 11, 16, 9, 30).getTime();
  it.each([
    [{ timeInForce: "1", validUntil: day }, "GTC"],
    [{ timeInForce: "2", validUntil: day }, "16 Des 2026"],
    [{ timeInForce: "0", validUntil: String(day) }, "16 Des 2026"],
    [{ timeInForce: "2", validUntil: 0 }, "-"],
    [{ timeInForce: "2" }, "-"],
    [{ timeInForce: "2", validUntil: "31 Des 2026" }, "31 Des 2026"],
  ])("%o reads %s", (row, text) => expect(advancedValidity(row)).toBe(text));
});

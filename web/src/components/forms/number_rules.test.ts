import { describe, expect, it } from "vitest";

import { acceptsDecimalKey, caretAfterReformat, formatFieldValue, readTypedNumber, stepDown, stepUp, withinLimits, type Stepper } from "./number_rules";

describe("typed numbers", () => {
  it.each([
    ["1.250.000", false, 1250000, "1.250.000"],
    ["1250000", false, 1250000, "1.250.000"],
    ["12,5", true, 12.5, "12,5"],
    ["12,", true, 12, "12,"],
    ["12,5", false, 12, "12"],
    ["0", false, 0, "0"],
    ["", false, 0, "0"],
    ["05", false, 5, "5"],
    ["Rp 1.000,25", true, 1000.25, "1.000,25"],
    ["1,2,3", true, 1.23, "1,23"],
    ["abc", false, 0, "0"],
  ])("%j (decimals %s) reads %d shown as %j", (typed, decimal, value, text) => {
    expect(readTypedNumber(typed, decimal)).toEqual({ value, text });
  });

  it("formats values the Indonesian way", () => {
    expect([formatFieldValue(1250000), formatFieldValue(12.5, true), formatFieldValue(-1000.1, true), formatFieldValue(12.5)]).toEqual([
      "1.250.000",
      "12,5",
      "-1.000,1",
      "12",
    ]);
  });

  it("refuses values outside the limits", () => {
    expect([withinLimits(0, 1), withinLimits(1, 1), withinLimits(11, undefined, 10), withinLimits(5)]).toEqual([false, true, false, true]);
  });
});

describe("steps", () => {
  // The price bands of the order forms: 1 below 200, 2 to 500, 5 from 1,000 ... simplified here.
  const band: Stepper = (value, direction) => {
    const v = direction === "down" && value > 0 ? value - 1 : value;
    return v >= 1000 ? 5 : v >= 500 ? 2 : 1;
  };
  it.each([
    [1002, "up", 1005],
    [1005, "up", 1010],
    [1005, "down", 1000],
    [1000, "down", 998],
    [1002, "down", 1000],
    [0, "down", 0],
    [1, "down", 0],
    [2, "down", 1],
    [7, "up", 8],
  ] as const)("%i %s gives %i", (value, dir, expected) => {
    expect(dir === "up" ? stepUp(value, band) : stepDown(value, band)).toBe(expected);
  });

  it("steps by 1 without a stepper and not below 0", () => {
    expect([stepUp(4), stepDown(4), stepDown(1), stepDown(0), stepDown(0.5)]).toEqual([5, 3, 0, 0, 0.5]);
  });
});

describe("the older field's decimal keys", () => {
  it.each([
    ["12", ",", true],
    ["12,5", ",", false],
    ["", ",", false],
    ["12", "a", false],
    ["12", "7", true],
    ["1.000", "Backspace", true],
    ["1.000", "Tab", true],
  ] as const)("%j + %j: %s", (text, key, ok) => {
    expect(acceptsDecimalKey(text, key)).toBe(ok);
  });
  it("refuses deleting at a thousand separator", () => {
    expect([acceptsDecimalKey("1.000", "Backspace", 2), acceptsDecimalKey("1.000", "Delete", 1)]).toEqual([false, false]);
  });
});

describe("the caret of a reformatted text", () => {
  it.each([
    // The fourth digit groups the thousands: the caret stays after it, not before the 0 that follows.
    ["1010|0", "1.010", 5],
    ["10|100", "10.100", 2],
    ["1.0|100", "10.100", 2],
    ["|50", "50", 0],
    ["1.23|4.567", "12.345.67", 4],
    ["12,|", "12,", 3],
    ["Rp 1.000,2|5", "Rp 1.000,25", 10],
    ["1234|", "1.234", 5],
    ["|", "0", 1],
    ["Rp |", "Rp 0", 4],
  ])("%j shown as %j puts it at %d", (typedWithCaret, shown, want) => {
    const caret = typedWithCaret.indexOf("|");
    expect(caretAfterReformat(typedWithCaret.replace("|", ""), caret, shown)).toBe(want);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import * as f from "./format";

describe("number formats", () => {
  it.each([
    ["formatNumber 999", f.formatNumber(999), "999"],
    ["formatNumber 1000", f.formatNumber(1000), "1,00K"],
    ["formatNumber -2500000", f.formatNumber(-2500000), "-2,50M"],
    ["formatNumber 1234567", f.formatNumber(1234567), "1,23M"],
    ["formatNumber billions", f.formatNumber(3_450_000_000), "3,45B"],
    ["formatNumber trillions", f.formatNumber(1_200_000_000_000_000), "1.200,00T"],
    ["formatNumber one decimal cut", f.formatNumber(2_000_000, 1), "2M"],
    ["formatNumber small fraction", f.formatNumber(12.345), "12,35"],
    ["toThousandFormat integer", f.toThousandFormat(1234567), "1.234.567"],
    ["toThousandFormat prefix and flag", f.toThousandFormat(1234567.891, "Rp", true), "Rp 1.234.567,89"],
    ["toThousandFormat fraction without flag", f.toThousandFormat(1500.5), "1.500,50"],
    ["toThousandFormat negative", f.toThousandFormat(-1234567), "-1.234.567"],
    ["signed thousand negative", f.numberWithPlusOrMinusThousandFormat(-1500), "-1.500"],
    ["signed thousand positive", f.numberWithPlusOrMinusThousandFormat(1500), "+1.500"],
    ["signed thousand zero", f.numberWithPlusOrMinusThousandFormat(0), "0"],
    ["percentage of a ratio", f.numbeWithPercentage(0.0123), "1,23%"],
    ["percentage already, signed", f.numbeWithPercentage(3, true, true, true), "+3,00%"],
    ["percentage of a text", f.numbeWithPercentage("5"), "Invalid input"],
    ["percentage of NaN", f.numbeWithPercentage(NaN), "Invalid input"],
    ["percentage negative", f.numbeWithPercentage(-0.5, false, true, true), "-50,00%"],
    ["percentage unchanged, signed", f.numbeWithPercentage(0, true, true, true), "0,00%"],
    ["percentage of a zero ratio, signed", f.numbeWithPercentage(0, false, true, true), "0,00%"],
    ["plus or minus", f.numberWithPlusOrMinus(2.5, 2), "+2,50"],
    ["plus or minus zero", f.numberWithPlusOrMinus(0), "+0"],
    ["plus or minus NaN", f.numberWithPlusOrMinus(NaN, 2), "+0,00"],
    ["plus or minus negative", f.numberWithPlusOrMinus(-1.256, 2), "-1,26"],
    ["plus or minus text", f.numberWithPlusOrMinus("1"), "Invalid input"],
  ])("%s", (_name, got, want) => {
    expect(got).toBe(want);
  });

  it("reads and converts number texts", () => {
    expect(f.getPercentageDiff(100, 105)).toBe(5);
    expect(f.getPercentageDiff(100, 0)).toBe(0);
    expect(f.getPercentageDiff(3, 4)).toBe(33.33);
    expect(f.getPercentage(1, 3)).toBe("33.33");
    expect(f.getPercentage(1, 0)).toBe("0.00");
    expect(f.getPercentage(1, 3, "formatted")).toBe("+33,33");
    expect(f.numberOnlyFormat("01.200")).toBe("1200");
    expect(f.numberOnlyFormat(12)).toBe(12);
    expect(f.numberOnlyFormat("")).toBe("");
    expect(f.convertFormattedDecimalNumberToNumber("1.234,5")).toBe(1234.5);
    expect(f.convertFormattedDecimalNumberToNumber("1.234")).toBe(1234);
    expect(f.changeDotToComma("1.5.2")).toBe("1,5.2");
    expect(f.convertStringNumberToNumber("12.5")).toBe(12.5);
    expect(f.convertStringNumberToNumber("abc")).toBeUndefined();
    expect(f.convertStringNumberToNumber("")).toBeUndefined();
    expect(f.formatAsThousand("1234567")).toBe("1.234.567");
    expect(f.formatAsThousand(1234567.89)).toBe("1.234.567");
    expect(f.formatAsThousand("1234567,89", ",")).toBe("1,234,567");
  });
});

describe("text formats", () => {
  it.each([
    ["duration 1.5", f.convertNumberToDurationYears(1.5), "1 year 6 months"],
    ["duration 2", f.convertNumberToDurationYears(2), "2 years"],
    ["duration 0.0833", f.convertNumberToDurationYears(1 / 12), "1 month"],
    ["colons", f.addColonEveryTwoCharacters("093000"), "09:30:00"],
    ["capital case", f.convertToCapitalCase("bank CENTRAL asia"), "Bank Central Asia"],
    ["title case", f.toTitleCase("hELLO wORLD"), "Hello World"],
    ["first letter", f.capitalizeFirstLetter("rupiah"), "Rupiah"],
    ["bank number", f.formatBankNumber("1234567"), "1 234 567"],
    ["trx date", f.formatTrxDate("05-01-2025"), "05/01/2025"],
    ["mask id", f.maskUserId("0012345T"), "00****5T"],
    ["mask short id", f.maskUserId("abcd"), "****"],
    ["mask empty id", f.maskUserId(""), ""],
  ])("%s", (_name, got, want) => {
    expect(got).toBe(want);
  });

  it("splits HTML into trimmed lines at line breaks", () => {
    expect(f.extractTextLines("  Satu <b>dua</b><br>  tiga <br/><br> <p>empat </p>")).toEqual([
      "Satu dua",
      "tiga",
      "empat",
    ]);
    expect(f.extractTextLines(`<p>Pemeliharaan.<img src="https://x.invalid/a.png" onerror="alert(1)"><script>alert('x')</script><style>p{}</style></p>`)).toEqual([
      "Pemeliharaan.",
    ]);
  });
});

import { describe, expect, it } from "vitest";

import { exactCodeOption, matchFunds, matchStocks, stockOptions } from "./stock_search_rules";

const item = (value: string, name: string) => ({ value, label: `${value}: ${name}` });
const stocks = [
  item("ABBA", "Mahaka Media"),
  item("BBCA", "Bank Central Asia"),
  item("BBRI", "Bank Rakyat Indonesia"),
  item("BBRI-R", "Right BBRI"),
  item("BBNI", "Bank Negara Indonesia"),
  item("TLKM", "Telkom Indonesia"),
  item("BMRI-W", "Warrant"),
  item("ZBB", "Zeta Bb"),
  ...Array.from({ length: 10 }, (_, i) => item(`BB${i}X`, "Filler")),
];

describe("stock matching", () => {
  it("lists at most 10 stocks for 'bb', earliest in the label first", () => {
    const options = stockOptions(stocks, "bb");
    expect(options).toHaveLength(10);
    expect(options.slice(0, 4).map((o) => o.value)).toEqual(["BBCA", "BBRI", "BBRI-R", "BBNI"]);
    expect(matchStocks(stocks, "bb").map((o) => o.value)).toContain("ABBA");
    expect(matchStocks(stocks, "bb").indexOf(stocks[0])).toBeGreaterThan(matchStocks(stocks, "bb").indexOf(stocks[2]));
  });

  it("keeps only four-letter codes with stockOnly, and rights and warrants too with withHMETD", () => {
    expect(matchStocks(stocks, "b", { stockOnly: true }).map((o) => o.value)).toEqual(expect.not.arrayContaining(["BBRI-R", "ZBB"]));
    const withRights = matchStocks(stocks, "r", { withHMETD: true }).map((o) => o.value);
    expect(withRights).toEqual(expect.arrayContaining(["BBRI-R", "BMRI-W", "BBRI"]));
    expect(withRights).not.toContain("ZBB");
  });

  it("finds an exact code whatever its case", () => {
    expect(exactCodeOption(stocks, " tlkm ")?.value).toBe("TLKM");
    expect(exactCodeOption(stocks, "tlk")).toBeUndefined();
  });

  it("matches funds by short name", () => {
    expect(matchFunds([{ id: "1", shortname: "Sucorinvest Money" }, { id: "2", shortname: "Batavia" }], "MONEY")).toEqual([{ id: "1", shortname: "Sucorinvest Money" }]);
  });
});

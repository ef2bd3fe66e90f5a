// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { fillResetFundList } from "../../context/auth/auth_store";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import "./sign_in";
import { loadFundCatalogue, useMutualFundStore, useMutualFundWatchlistStore } from "./fund_store";
import { tickInto, chooseInto } from "./all_funds_widget";
import { fundPercent, fundAge, withPt } from "./fund_format";
import { recommendationRows } from "./recommendation_widget";
import { feeText } from "./product_detail_widget";
import { searchFunds } from "./fund_parts";
import type { Fund } from "./fund_store";

const core = storeTestEachTest();

const entry = (id: string, shortname = id) => ({ id, shortname, mi_logo: "L", mi_shortname: "M", perf_1y: 1.5, nav: "1000" });

describe("the fund catalogue at sign-in", () => {
  it("takes the new list, falls back to the old one when it fails, and keeps its list for an empty answer", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    useMutualFundStore.setState({ listMutualFund: [] });
    core.handle("get_asmg_product_list_new", () => [entry("A1")]);
    await loadFundCatalogue();
    expect(useMutualFundStore.getState().listMutualFund.map((f) => [f.id, f.miShortName, f.perf1y])).toEqual([["A1", "M", 1.5]]);

    core.handle("get_asmg_product_list_new", () => {
      throw { message: "Not found", status: "404" };
    });
    core.handle("get_asmg_product_list", () => [entry("B1"), entry("B2")]);
    await loadFundCatalogue();
    expect(useMutualFundStore.getState().listMutualFund.map((f) => f.id)).toEqual(["B1", "B2"]);
    expect(core.calls.filter((c) => c.cmd.startsWith("get_asmg")).map((c) => [c.cmd, c.args])).toEqual([
      ["get_asmg_product_list_new", { clearCache: "0" }],
      ["get_asmg_product_list_new", { clearCache: "0" }],
      ["get_asmg_product_list", { clearCache: "0" }],
    ]);

    core.handle("get_asmg_product_list", () => []);
    await loadFundCatalogue();
    expect(useMutualFundStore.getState().listMutualFund.map((f) => f.id)).toEqual(["B1", "B2"]);
    // Persisted under the page's name, in the store's own form.
    expect(JSON.parse(localStorage.getItem("mutual_fund") ?? "{}").state.listMutualFund).toHaveLength(2);
  });

  it("lets the sign-in after a password reset fill only an empty catalogue", () => {
    useMutualFundStore.setState({ listMutualFund: [] });
    fillResetFundList([entry("C1")]);
    expect(useMutualFundStore.getState().listMutualFund.map((f) => f.id)).toEqual(["C1"]);
    fillResetFundList([entry("D1"), entry("D2")]);
    expect(useMutualFundStore.getState().listMutualFund.map((f) => f.id)).toEqual(["C1"]);
  });
});

describe("the fund watchlist", () => {
  it("adds and removes by item code, sends nothing for a fund it holds, and removes all one by one", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let list: string[] = [];
    core.handle("add_watchlist_mf", (a) => {
      list = [...list, (a as { productName: string }).productName];
      return { status: 200, message: "success", length: list.length, data: list };
    });
    core.handle("delete_watchlist_mf", (a) => {
      list = list.filter((i) => i !== (a as { productName: string }).productName);
      return { status: 200, message: "success", length: list.length, data: list };
    });
    core.handle("get_watchlist_mf", () => ({ status: 200, message: "success", length: list.length, data: list.length ? list : null }));
    const store = useMutualFundWatchlistStore.getState();
    await store.reload();
    expect(useMutualFundWatchlistStore.getState().watchlistInst).toEqual([]);
    await store.add("A1");
    await store.add("B2");
    await store.add("a1");
    expect(core.calls.filter((c) => c.cmd === "add_watchlist_mf").map((c) => c.args)).toEqual([{ productName: "MF.A1" }, { productName: "MF.B2" }]);
    expect(useMutualFundWatchlistStore.getState().watchlistInst).toEqual(["MF.A1", "MF.B2"]);
    await store.remove("A1");
    expect(useMutualFundWatchlistStore.getState().watchlistInst).toEqual(["MF.B2"]);
    await store.add("C3");
    await useMutualFundWatchlistStore.getState().removeAll();
    expect(useMutualFundWatchlistStore.getState().watchlistInst).toEqual([]);
    expect(core.calls.filter((c) => c.cmd === "delete_watchlist_mf").map((c) => c.args)).toEqual([
      { productName: "MF.A1" },
      { productName: "MF.B2" },
      { productName: "MF.C3" },
    ]);
  });
});

describe("the catalogue's compare slots", () => {
  it("fills the first empty slot, refuses a fourth fund and a fund chosen twice, and keeps the other slots", () => {
    expect(tickInto([], "A")).toEqual(["A", undefined, undefined]);
    expect(tickInto(["A", undefined, "C"], "B")).toEqual(["A", "B", "C"]);
    expect(tickInto(["A", "B", "C"], "D")).toBeNull();
    expect(chooseInto(["A", "B"], 2, "C")).toEqual(["A", "B", "C"]);
    expect(chooseInto(["A", "B", "C"], 2, "A")).toBeNull();
    expect(chooseInto(["A", "B", "C"], 1, undefined)).toEqual(["A", undefined, "C"]);
  });
});

describe("the fund figures", () => {
  it("write returns, ages, fees and managers as the fund widgets show them", () => {
    expect([fundPercent(1.234), fundPercent(-0.5), fundPercent(0), fundPercent("x")]).toEqual(["+1,23%", "-0,50%", "0,00%", "0,00%"]);
    expect([fundAge(2.5), fundAge(1.0), fundAge(0.04), fundAge("7.42")]).toEqual(["2 years 6 months", "1 year", "", "7 years 5 months"]);
    expect([feeText("Free"), feeText(null), feeText(1.5), feeText(0)]).toEqual(["Free", "-", "1,50%", "0,00%"]);
    expect(withPt("pt Bahari Pt. Adapt")).toBe("PT Bahari PT. Adapt");
  });

  it("joins recommendations with the catalogue and drops what it lacks", () => {
    const funds = [{ id: "A1", miLogo: "L", nav: "1", perf1y: 2, aum: "3", sharpe1y: 0.5 }] as unknown as Fund[];
    const rows = recommendationRows(
      [
        { productId: "A1", displayName: "Fund A", productCategory: "Equity", descriptionHeading: "h", description: "d" },
        { productId: "ZZ", displayName: "Gone", productCategory: "Equity", descriptionHeading: "h", description: "d" },
      ],
      funds,
    );
    expect(rows).toEqual([
      { id: "A1", fundName: "Fund A", fundLogo: "L", type: "Equity", nav: "1", returnOneYear: 2, aum: "3", sharpeRatio: 0.5, descriptionHeading: "h", description: "d" },
    ]);
  });

  it("finds funds by the start of the short name or code, code-only matches first, at most ten", () => {
    const funds = [
      { id: "EQ1", shortname: "Bahari Saham" },
      { id: "BA1", shortname: "Nusa Kas" },
      { id: "MM1", shortname: "Bahari Kas" },
    ] as unknown as Fund[];
    expect(searchFunds(funds, "ba").map((f) => f.id)).toEqual(["BA1", "EQ1", "MM1"]);
    expect(searchFunds(funds, "kas").map((f) => f.id)).toEqual(["BA1", "MM1"]);
    const many = Array.from({ length: 12 }, (_, i) => ({ id: `F${i}`, shortname: `Fund ${i}` })) as unknown as Fund[];
    expect(searchFunds(many, "fund")).toHaveLength(10);
  });
});

// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { createMFPositionStore, lastNavDifference } from "./mf_position_store";

const core = storeTestEachTest();

describe("fund positions", () => {
  it("join holdings with the catalogue and price the one-day NAV change by units", async () => {
    core.handle("get_mutual_fund_portfolio", (a) => {
      expect(a).toEqual({ clientCodeF: "123F", userCif: "C9" });
      return [
        { prd_code: "P1", unit_val: 10, uglv: 50, prd_name: "Fund One" },
        { prd_code: "P2", unit_val: "4", uglv: -5 },
      ];
    });
    core.handle("get_portfolio_product_graph", (a) => {
      const id = (a as { productId: string }).productId;
      expect(a).toMatchObject({ filter: "weekly", clearCache: 1 });
      if (id === "P2") throw "down";
      return { nav_info: [{ nav: 1 }, { nav: 1000 }, { nav: 1002.5 }] };
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createMFPositionStore();
    await store.getState().setMFPosData([{ id: "P1", shortname: "F1", nav: 1 }], async () => ({ list_acc: ["123T", "123F"], user_cif: "C9" }));
    expect(store.getState().mfPosData).toEqual([
      { id: "P1", shortname: "F1", nav: 1, prd_code: "P1", unit_val: 10, uglv: 50, prd_name: "Fund One", nav_change_1d: 25, nav_change_all: 50 },
      { id: "P2", prd_code: "P2", unit_val: "4", uglv: -5, nav_change_1d: 0, nav_change_all: -5 },
    ]);
    await store.getState().setMFPosData([], async () => ({ list_acc: ["123T"] }));
    expect(store.getState().mfPosData).toEqual([]);
    expect([lastNavDifference([]), lastNavDifference([{ nav: 3 }]), lastNavDifference([{}, { nav: "2" }])]).toEqual([0, 3, 2]);
  });
});

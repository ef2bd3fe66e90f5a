// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createFakeCore } from "../../libraries/core_fake";
import { createFeatureConfigStore } from "./feature_config_store";
import { createStockIconStore } from "./stock_icon_store";

let uninstall: () => void = () => undefined;
afterEach(() => uninstall());
beforeEach(() => localStorage.clear());

describe("feature configuration", () => {
  it("reads each entry by type and falls back when it is missing or of another type", async () => {
    const core = createFakeCore();
    uninstall = core.install();
    core.handle("get_feature_config", () => ({
      status: 200,
      data: [
        { feature: "ADVANCED_ORDER", config: true },
        { feature: "PIN_LIFE_TIME", config: "30" },
        { feature: "MAX_ORDER_LIMIT_DAYS", config: 30 },
        { feature: "BASE_URL_LOGO_BANK", config: "https://img/bank/" },
      ],
    }));
    const store = createFeatureConfigStore();
    const s = () => store.getState();
    expect([s().getPinLifetime(), s().getStockLogoUrl("BBCA"), s().getAdvanceOrderStatus()]).toEqual([
      180,
      "/fallback.png",
      false,
    ]);
    await s().fetchFeatureConfig();
    expect(s().getAdvanceOrderStatus()).toBe(true);
    expect(s().getPinLifetime()).toBe(180); // text config
    expect(s().getMaxOrderLimitDays()).toBe(30);
    expect(s().getSplitOrderStatus()).toBe(false);
    expect(s().getMinOrderFeePercent()).toBe(0);
    expect(s().getBankLogoUrl("BCA")).toBe("https://img/bank/BCA.png");
    expect(s().getIndexLogoUrl("COMPOSITE")).toBeUndefined();
    expect(JSON.parse(localStorage.getItem("feature_config_state")!).state.data).toHaveLength(4);
  });

  it("keeps the list when the command fails or answers without data", async () => {
    const core = createFakeCore();
    uninstall = core.install();
    const store = createFeatureConfigStore();
    store.setState({ data: [{ feature: "FAST_ORDER", config: true }] });
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_feature_config", () => {
      throw { message: "offline" };
    });
    await store.getState().fetchFeatureConfig();
    expect(error).toHaveBeenCalledWith("Failed invoke get feature config", { message: "offline" });
    core.handle("get_feature_config", () => ({ status: 200 }));
    await store.getState().fetchFeatureConfig();
    expect(store.getState().getFastOrderStatus()).toBe(true);
    error.mockRestore();
  });
});

it("stock icons: replaces a code's entry or appends one", () => {
  const store = createStockIconStore();
  const s = () => store.getState();
  expect(s().isError("BBCA")).toBe(false);
  s().setError("BBCA", true);
  s().setError("TLKM", true);
  s().setError("BBCA", false);
  expect(s().icons).toEqual([
    { stockCode: "BBCA", isError: false },
    { stockCode: "TLKM", isError: true },
  ]);
  expect(s().isError("TLKM")).toBe(true);
});

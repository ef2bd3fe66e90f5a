// @vitest-environment jsdom
// The order forms' stores: an opening with data fills a form, a reset empties it (and the amend
// form's widget), the buying power keeps its old value when it cannot be read.
import { beforeEach, describe, expect, it } from "vitest";

import { useFraksiStore } from "../../context/stores/fraksi_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import { useBuyingPowerStore } from "./buying_power_store";
import { openFormWith, useOrderFormStockStore } from "./order_form_store";
import { initialValues } from "./order_rules";

const core = fakeCoreEachTest();

beforeEach(() => {
  useOrderFormStockStore.setState({ formBuyData: initialValues("buy"), formSellData: initialValues("sell") });
  useBuyingPowerStore.setState({ buyingPowerData: {} });
  useFraksiStore.setState({ fraksi: [] });
});

describe("the order form store", () => {
  it.each([
    ["a stock and a price", { stockCode: "TLKM", ordPrice: 2500 }, { stockCode: "TLKM", ordPrice: 2500 }],
    ["a stock alone", { stockCode: "TLKM" }, { stockCode: "TLKM", ordPrice: 0 }],
    ["nothing", undefined, { stockCode: "", ordPrice: 0 }],
    ["a price that is not a number", { stockCode: "TLKM", ordPrice: "2500" }, { stockCode: "TLKM", ordPrice: 0 }],
  ])("an opening with %s fills the form, with no lots, as a basic order", (_name, data, want) => {
    useOrderFormStockStore.getState().setForm("buy", { ordQty: 7, order_type: "market", marketType: "FOK", timeInForce: "1" });
    openFormWith("buy", data);
    const form = useOrderFormStockStore.getState().formBuyData;
    expect(form).toMatchObject({ ...want, ordQty: 0, order_type: "basic", timeInForce: "1" });
    expect(form.marketType).toBeUndefined();
  });

  it("a reset empties the side's form and the open amend form's data", () => {
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-amend-order", { item_data: { orderID: "SB-1" } })] });
    useOrderFormStockStore.getState().setForm("sell", { stockCode: "TLKM", ordQty: 3, splitMode: 1, split: "2,0,0" });
    useOrderFormStockStore.getState().setForm("buy", { stockCode: "BBCA" });
    useOrderFormStockStore.getState().resetForm("sell");
    expect(useOrderFormStockStore.getState().formSellData).toEqual(initialValues("sell"));
    expect(useOrderFormStockStore.getState().formBuyData.stockCode).toBe("BBCA");
    expect(useWidgetStore.getState().widgetData[0].item_data).toBeNull();
  });
});

describe("the buying power", () => {
  it("keeps the broker's figure by stock, and the old one when it cannot be read", async () => {
    core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 7_500_000 }));
    expect(await useBuyingPowerStore.getState().setBuyingPower("0010001T", "TLKM")).toBe(true);
    core.handle("get_order_buying_power_by_stock_code", () => {
      throw { status: 500, message: "down" };
    });
    expect(await useBuyingPowerStore.getState().setBuyingPower("0010001T", "TLKM")).toBe(false);
    expect(useBuyingPowerStore.getState().buyingPowerData).toEqual({ TLKM: 7_500_000 });
    expect(await useBuyingPowerStore.getState().setBuyingPower("0010001T", "")).toBe(true);
    expect(core.calls.filter((c) => c.cmd === "get_order_buying_power_by_stock_code")).toHaveLength(2);
  });
});

describe("the price bands", () => {
  it.each([
    ["a list of bands", { data: [{ group: "A", minPrice: 50, maxPrice: 199, fraction: 1, maxChange: 0 }] }, 1],
    ["an answer without data", { status: -1 }, 0],
    ["a band it cannot read", { data: [{ minPrice: "50", maxPrice: 199, fraction: 1 }] }, 0],
  ])("%s keeps %d bands", async (_name, answer, count) => {
    core.handle("get_fraksi", () => answer);
    await useFraksiStore.getState().fetchFraksi();
    expect(useFraksiStore.getState().fraksi).toHaveLength(count);
  });
});

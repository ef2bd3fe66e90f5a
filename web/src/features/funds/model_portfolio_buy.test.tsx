// @vitest-environment jsdom
// Buying a model portfolio: one fund per class of the model, the amount split by the model's
// allocation into one subscription per fund sent together, and the checks that send nothing.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore, type CashPosition } from "../../context/stores/cash_position_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import { ModelPortfolioWidget } from "./risk_profile";
import { useMutualFundStore, type Fund } from "./fund_store";

vi.mock("sonner", () => ({ toast: { success: () => undefined, error: () => undefined } }));

const core = fakeCoreEachTest();
const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, string>);
const fund = (id: string, type: string, subcrMinVal = "100000") => ({ id, shortname: `Fund ${id}`, type, typeDesc: "x", subcrMinVal, perf1y: 1.5, aum: 1e9 }) as unknown as Fund;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  core.handle("get_user_access_token", () => userToken({ list_acc: ["0010001T", "0010001F"], user_cif: "C00010001" }));
  core.handle("pause_pin", () => null);
  core.handle("get_risk_profile", () => ({ risk_profile_type: "1" }));
  core.handle("get_order_list_mf", () => []);
  core.handle("get_order_list_swithcing_mf", () => [[]]);
  core.handle("get_account_cash_position", () => ({ Json: null }));
  core.handle("get_mutual_fund_portfolio", () => []);
  core.handle("buy_mutual_fund", () => new Promise((resolve) => setTimeout(() => resolve({ msg: { docno: "MF1" }, status: "00" }), 20)));
  useMutualFundStore.setState({ listMutualFund: [fund("MM1", "3"), fund("FI1", "2"), fund("FI2", "2", "1000000"), fund("EQ1", "5")] });
  useCashPositionStore.setState({ cashPosData: { "0010001T": { cashAvailForWithdraw: 2_000_000, mfBuyingPower: 2_000_000 } as CashPosition } });
  usePinValidationStore.setState({ pinAuthenticated: true });
});
afterEach(() => cleanup());

async function basketOf(fixedIncome: string, amount: string) {
  render(<ModelPortfolioWidget record={widgetRecord("mtl-mutual-funds-based-on-risk-profile", { width: 809, height: 530 })} />);
  await waitFor(() => expect(screen.getByTestId("model-portfolios").dataset.grade).toBe("1"));
  fireEvent.click(within(screen.getByTestId("model-portfolios").querySelector('[data-code="1"]') as HTMLElement).getByRole("button", { name: "Buy" }));
  const products = screen.getByTestId("model-products");
  // Only the model's classes, each listing the catalogue's funds of its type.
  expect(within(products).queryByRole("region", { name: "Equity" })).toBeNull();
  const buy = within(products).getByRole("button", { name: "Buy" }) as HTMLButtonElement;
  fireEvent.click(within(within(products).getByRole("region", { name: "Money Market" })).getByText("Fund MM1"));
  expect(buy.disabled).toBe(true);
  fireEvent.click(within(within(products).getByRole("region", { name: "Fixed Income" })).getByText(`Fund ${fixedIncome}`));
  fireEvent.click(buy);
  const basket = screen.getByTestId("model-basket");
  fireEvent.change(within(basket).getByLabelText("Subscription Amount"), { target: { value: amount } });
  fireEvent.click(within(basket).getByRole("checkbox"));
  const submit = within(basket).getByRole("button", { name: "Submit Buy" }) as HTMLButtonElement;
  // Enabled once the fund account is read from the token.
  await waitFor(() => expect(submit.disabled).toBe(false));
  fireEvent.click(submit);
  return basket;
}

describe("a model portfolio's purchase", () => {
  it("sends one subscription per fund at once, split 40/60", async () => {
    await basketOf("FI1", "1.000.000");
    await waitFor(() => expect(sent("buy_mutual_fund")).toHaveLength(2));
    expect(sent("buy_mutual_fund").map((a) => [a.productCode, a.invAmount])).toEqual([
      ["MM1", "400000"],
      ["FI1", "600000"],
    ]);
    const refs = sent("buy_mutual_fund").map((a) => a.reffNo);
    expect(new Set(refs).size).toBe(2);
    await waitFor(() => expect(screen.queryByTestId("model-basket")).toBeNull());
  });

  it.each([
    ["a fund's share under its minimum", "FI2", "1.000.000", "Purchase amount is below minimum purchase"],
    ["more than the cash available", "FI1", "2.000.001", "The number of subscriptions exceeds the amount of cash available"],
  ])("with %s sends nothing", async (_, fixedIncome, amount, message) => {
    const basket = await basketOf(fixedIncome, amount);
    await within(basket).findByText(message);
    expect(sent("buy_mutual_fund")).toHaveLength(0);
  });
});

// @vitest-environment jsdom
// The budget screen: its rules as a table, and the screen as the canvas draws it from a stored
// layout, saving through the core.
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { BUDGET_OVER_CASH, budgetDigits, budgetProblem } from "./budget_widget";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);
const CASH = { cashAvailForWithdraw: 8_000_000, cashBalance: 10_000_000 };

describe("the budget's rules", () => {
  it.each([
    ["a budget within the cash", 5_000_000, CASH, ""],
    ["a budget of 0", 0, CASH, ""],
    ["more than may be withdrawn", 9_000_000, CASH, BUDGET_OVER_CASH],
    ["more than the balance", 11_000_000, { cashAvailForWithdraw: 20_000_000, cashBalance: 10_000_000 }, BUDGET_OVER_CASH],
    ["no cash loaded yet", 5_000_000, undefined, ""],
  ])("%s", (_name, amount, cash, want) => expect(budgetProblem(amount, cash)).toBe(want));

  it.each([
    ["10.000.000", "10000000"],
    ["Rp 1a2b3", "123"],
    ["007", "7"],
    ["", ""],
  ])("%j keeps %j", (typed, want) => expect(budgetDigits(typed)).toBe(want));
});

describe("the budget screen", () => {
  beforeEach(() => {
    core.handle("pause_pin", () => null);
    // The signed-in user's token, as the provider reads it from the core.
    core.handle("get_user_access_token", () => userToken({ list_acc: ["0012345F", WIDGET_USER] }));
    core.handle("get_account_cash_position", () => ({ AccCashPos: { status: "0", description: "", cifCashPosInfo: null, accCashPosInfo: [{ accno: "0012345T", cashonhand: 0, tradingLimit: 0, bonds: 0, mfBuyingPower: 0, rratio: 0, ...CASH }] } }));
    useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
    usePinValidationStore.setState({ pinAuthenticated: true });
    useCashPositionStore.setState({ cashPosData: {} });
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-setting-budget", { label: "Setting Budget", width: 300, height: 200 })] });
  });

  it("keeps Save off for nothing or too much, and saves a budget within the cash with the fixed fractions", async () => {
    core.handle("update_user_budget", () => ({ status: 0 }));
    renderStockCanvas();
    const field = (await screen.findByPlaceholderText("Contoh: 10.000.000", {}, { timeout: 10000 })) as HTMLInputElement;
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    await waitFor(() => expect(useCashPositionStore.getState().cashPosData[WIDGET_USER]).toBeDefined());
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "9000000" } });
    expect(field.value).toBe("9.000.000");
    expect(screen.getByRole("alert").textContent).toBe(BUDGET_OVER_CASH);
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "7.500.000" } });
    await waitFor(() => expect(save.disabled).toBe(false));
    fireEvent.click(save);
    await screen.findByText("Save budget success");
    expect(core.calls.filter((c) => c.cmd === "update_user_budget").map((c) => c.args)).toEqual([
      { budgetValue: 7_500_000, budgetFrac1: 0.5, budgetFrac2: 0.5, budgetFrac3: 0.5, fractions: [0.5, 0.5] },
    ]);
  }, 30_000);
});

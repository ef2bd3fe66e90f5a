// @vitest-environment jsdom
// The fund portfolio: money masked until the PIN is verified (current value and gain stay shown),
// the totals, the type filter, no order buttons for a protected fund, and a purchase's gain.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore, type CashPosition } from "../../context/stores/cash_position_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import { PORTFOLIO_MASK, PortfolioWidget, portfolioTotals, purchaseOf } from "./fund_portfolio_widgets";
import { useMFPositionStore, type MFPosition } from "./mf_position_store";

const core = fakeCoreEachTest();

const holding = (id: string, fields: Record<string, unknown>) =>
  ({ id, prd_code: id, prd_name: `Fund ${id}`, category: "EQUITY", unit_val: "10.5", last_nav: "1100", avg_nav: "1000", amt_val: "10500", market_value: "11550", uglv: "1050", nav_change_1d: 0, nav_change_all: "1050", ...fields }) as MFPosition;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  core.handle("get_user_access_token", () => userToken({ list_acc: ["0010001T", "0010001F"], user_cif: "C00010001" }));
  core.handle("pause_pin", () => null);
  core.handle("get_account_cash_position", () => ({ Json: null }));
  useCashPositionStore.setState({ cashPosData: { "0010001T": { mfBuyingPower: 2_500_000, cashAvailForWithdraw: 0 } as CashPosition } });
  useMFPositionStore.setState({ mfPosData: [holding("EQ1", {}), holding("PR1", { category: "PROTECTED", market_value: "1000000.4", uglv: "-50", nav_change_all: "-50" })] });
  usePinValidationStore.setState({ pinAuthenticated: false, openPinForm: false });
});
afterEach(() => cleanup());

const rowOf = (name: string) => screen.getByText(name).closest("tr") as HTMLElement;

describe("the fund portfolio", () => {
  it("masks the money until the PIN is verified, leaving current value and gain shown", async () => {
    render(<PortfolioWidget record={widgetRecord("mtl-portfolio", { width: 910, height: 450 })} />);
    for (const id of ["total-portfolio", "total-return", "cash-available"]) expect(screen.getByTestId(id).textContent).toBe(PORTFOLIO_MASK);
    const row = within(rowOf("Fund EQ1"));
    expect(row.getAllByText(PORTFOLIO_MASK)).toHaveLength(4);
    expect(row.getByText("11.550,00")).toBeTruthy();
    expect(row.getByText("+1.050 (+9,09%)")).toBeTruthy();
    // A press on the widget asks for the PIN.
    fireEvent.mouseDown(screen.getByTestId("fund-portfolio"));
    expect(usePinValidationStore.getState().openPinForm).toBe(true);

    act(() => usePinValidationStore.setState({ pinAuthenticated: true }));
    expect(screen.getByTestId("total-portfolio").textContent).toBe("1.011.550");
    expect(screen.getByTestId("total-return").textContent).toBe("+1.000 (+0,10%)");
    await waitFor(() => expect(screen.getByTestId("cash-available").textContent).toBe("2.500.000"));
    expect(within(rowOf("Fund EQ1")).queryByText(PORTFOLIO_MASK)).toBeNull();
  });

  it("offers no orders for a protected fund, and filters by type", () => {
    render(<PortfolioWidget record={widgetRecord("mtl-portfolio", { width: 910, height: 450 })} />);
    expect(within(rowOf("Fund EQ1")).getByTitle("Sell")).toBeTruthy();
    expect(within(rowOf("Fund PR1")).queryByTitle("Buy")).toBeNull();
    fireEvent.click(screen.getByLabelText("MONEY MARKET"));
    expect(screen.getByText("No Portfolio List")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("EQUITY"));
    expect(screen.queryByText("Fund PR1")).toBeNull();
    expect(screen.getByText("Fund EQ1")).toBeTruthy();
  });

  it("totals an empty portfolio at 0 %", () => {
    expect(portfolioTotals([])).toEqual({ portfolio: 0, gain: 0, percent: 0 });
  });

  it("prices a purchase against the holding's average NAV", () => {
    expect(purchaseOf({ trx_date: "01-12-2026", nav: "1100", unit_val: "10", amount_val: "11000" }, "1000")).toMatchObject({
      date: "01-12-2026",
      gainLoss: 1000,
      gainLossPct: 10,
      invesment_value: 12000,
    });
  });
});

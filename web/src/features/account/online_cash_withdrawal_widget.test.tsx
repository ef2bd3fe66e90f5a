// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useAccountInfoStore } from "../../context/stores/account_info_store";
import { useCashPositionStore, useTradingAccountsCash } from "../../context/stores/cash_position_store";
import { useLayoutReactions } from "../../context/stores/reactions";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import OnlineCashWithdrawalWidget, { withdrawalError } from "./online_cash_withdrawal_widget";

const core = fakeCoreEachTest();

const ACCOUNTS = [
  { accno: "0010001T", rdnBankCode: "SBX", rdnAccNo: "7700100", bankbranch: "Jakarta", bankaccno: "8800100", bankaccname: "BUDI SANTOSO" },
  { accno: "0010001M", rdnBankCode: "SBX", rdnAccNo: "7700101", bankbranch: "Jakarta", bankaccno: "8800101", bankaccname: "BUDI SANTOSO" },
];

function cashAnswer(accno: string, cashAvailForWithdraw: number) {
  return { AccCashPos: { status: "00", description: "ok", accCashPosInfo: [{ accno, cashAvailForWithdraw, cashBalance: 1 }], cifCashPosInfo: null } };
}

beforeEach(() => {
  useAccountStore.setState({ currentUserId: "0010001T" });
  useAccountInfoStore.setState({ accounts: [] });
  useCashPositionStore.setState({ cashPosData: {} });
  core.handle("get_account_info", () => ({ status: 200, message: "ok", length: 2, data: ACCOUNTS }));
});
afterEach(() => cleanup());

// The widget under the layout, which keeps the trading accounts' cash fresh (its events; no account streams).
function InLayout() {
  useTradingAccountsCash();
  useLayoutReactions("");
  return <OnlineCashWithdrawalWidget record={widgetRecord("stk-online-cash-withdrawal")} />;
}

describe("online cash withdrawal", () => {
  it("checks the amount against the minimum and the remaining balance", () => {
    expect(withdrawalError(99_999, 1_000_000)).toBe("Minimum withdrawal is 100.000");
    expect(withdrawalError(Number.NaN, 1_000_000)).toBe("Minimum withdrawal is 100.000");
    expect(withdrawalError(900_001, 1_000_000)).toBe("Minimum remaining balance is 100.000");
    expect(withdrawalError(900_000, 1_000_000)).toBe("");
  });

  it("shows the account's RDN, bank and cash, and the layout's reload on RefreshCashPos", async () => {
    let available = 2_500_000;
    useAuthStore.setState({ userAccessToken: userToken({ list_acc: ["0010001T", "0010001M", "0010001F", "0010001B"] }) });
    core.handle("get_account_cash_position", (args) => cashAnswer((args as { clientCode: string }).clientCode, available));
    render(<InLayout />);
    expect((await screen.findByTestId("available-cash")).textContent).toBe("2.500.000");
    expect(screen.getByTestId("withdraw-from").textContent).toBe("SBX - 7 700 100");
    expect(screen.getByTestId("transfer-to").textContent).toBe("Jakarta - 8 800 100");
    expect(screen.getAllByText("budi santoso", { selector: "span", exact: true })).toHaveLength(2);

    const input = screen.getByLabelText("Withdrawal Amount");
    fireEvent.change(input, { target: { value: "50000" } });
    expect(screen.getByTestId("withdrawal-error").textContent).toBe("Minimum withdrawal is 100.000");
    expect((screen.getByRole("button", { name: "Withdraw" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: "2000000" } });
    expect(screen.queryByTestId("withdrawal-error")).toBeNull();
    expect((screen.getByRole("button", { name: "Withdraw" }) as HTMLButtonElement).disabled).toBe(false);

    available = 1_000_000;
    await act(async () => core.emitNative("RefreshCashPos"));
    await waitFor(() => expect(screen.getByTestId("available-cash").textContent).toBe("1.000.000"));
    expect(screen.getByTestId("withdrawal-error").textContent).toBe("Minimum remaining balance is 100.000");
    // The layout's loads are the trading accounts', at its start and at the event; the widget's its own.
    const asked = core.calls.filter((c) => c.cmd === "get_account_cash_position").map((c) => (c.args as { clientCode: string }).clientCode);
    expect(asked.sort()).toEqual(["0010001M", "0010001M", "0010001T", "0010001T", "0010001T"]);
  });

  it("refuses a margin account and keeps the last cash when the answer has no record", async () => {
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    useAccountStore.setState({ currentUserId: "0010001M" });
    useCashPositionStore.setState({ cashPosData: { "0010001M": cashAnswer("0010001M", 300_000).AccCashPos.accCashPosInfo[0] as never } });
    core.handle("get_account_cash_position", () => ({ Json: { error: "Error: ApiError { message: \"Not found\", status: Some(404), data: None }" } }));
    render(<OnlineCashWithdrawalWidget record={widgetRecord("stk-online-cash-withdrawal")} />);
    expect((await screen.findByRole("alert")).textContent).toBe("Cannot Make Cash Withdraw from Non Regular Account");
    await waitFor(() => expect(screen.getByTestId("withdraw-from").textContent).toBe("SBX - 7 700 101"));
    expect(screen.getByTestId("available-cash").textContent).toBe("300.000");
    fireEvent.change(screen.getByLabelText("Withdrawal Amount"), { target: { value: "150000" } });
    expect((screen.getByRole("button", { name: "Withdraw" }) as HTMLButtonElement).disabled).toBe(true);
    expect(console.log).toHaveBeenCalledWith("No account cash position found for user 00****1M", expect.anything());
  });

  it.each([
    ["the widget's own load", () => render(<OnlineCashWithdrawalWidget record={widgetRecord("stk-online-cash-withdrawal")} />), "Failed invoke get acc cash position"],
    ["the layout's load", () => render(<LayoutOnly />), "Failed invoke get account cash position"],
  ])("a failing cash load is logged in the words of %s, and the button stays disabled", async (_name, draw, text) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    errors.mockClear();
    useAuthStore.setState({ userAccessToken: userToken({ list_acc: ["0010001T"] }) });
    core.handle("get_account_cash_position", () => Promise.reject({ message: "Internal server error", status: "500" }));
    draw();
    await waitFor(() => expect(errors).toHaveBeenCalledWith(text, expect.objectContaining({ status: "500" })));
    expect(new Set(errors.mock.calls.map(([first]) => first).filter((f) => String(f).includes("cash position")))).toEqual(new Set([text]));
    const button = screen.queryByRole("button", { name: "Withdraw" }) as HTMLButtonElement | null;
    if (button) expect(button.disabled).toBe(true);
  });
});

function LayoutOnly() {
  useTradingAccountsCash();
  return null;
}

// @vitest-environment jsdom
// The fund order forms as the user fills them: what each sends (texts as entered, never rounded),
// what stops an order before it goes, and a subscription whose answer never comes: shown as failed,
// the order list read again, never sent twice.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore, type CashPosition } from "../../context/stores/cash_position_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import { BuyOrderWidget, SellOrderWidget, SwitchOrderWidget } from "./fund_order_forms";
import { useMFPositionStore, type MFPosition } from "./mf_position_store";
import { useMutualFundStore, type Fund } from "./fund_store";

const toasts = vi.hoisted(() => [] as Array<[string, string]>);
vi.mock("sonner", () => ({
  toast: { success: (m: string) => toasts.push(["success", m]), error: (m: string) => toasts.push(["error", m]) },
}));

const core = fakeCoreEachTest();
const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, string>);

const fund = (id: string, fields: Record<string, unknown> = {}) => ({ id, shortname: `Fund ${id}`, miId: "MI1", nav: "1000", navDate: "261216", subcrMinVal: "100000", topupMinVal: "50000", ...fields }) as unknown as Fund;
const position = (id: string, fields: Record<string, unknown> = {}) =>
  ({ id, prd_code: id, unit_val: "123.4567", last_nav: "1000", market_value: "123456.70", nav_change_1d: 0, nav_change_all: "0", ...fields }) as MFPosition;

beforeEach(() => {
  toasts.length = 0;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  core.handle("get_user_access_token", () => userToken({ list_acc: ["0010001T", "0010001F"], user_cif: "C00010001" }));
  core.handle("pause_pin", () => null);
  core.handle("get_order_list_mf", () => []);
  core.handle("get_order_list_swithcing_mf", () => [[]]);
  core.handle("get_account_cash_position", () => ({ Json: null }));
  core.handle("get_mutual_fund_portfolio", () => []);
  useMutualFundStore.setState({ listMutualFund: [fund("MM1"), fund("EQ1", { nav: "2000" })] });
  useMFPositionStore.setState({ mfPosData: [position("MM1")] });
  useCashPositionStore.setState({ cashPosData: { "0010001T": { cashAvailForWithdraw: 5_000_000, mfBuyingPower: 5_000_000 } as CashPosition } });
  usePinValidationStore.setState({ pinAuthenticated: true });
});
afterEach(() => cleanup());

const type = (label: string, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const submit = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const enabled = (name: string) => !(screen.getByRole("button", { name }) as HTMLButtonElement).disabled;

describe("the buy form", () => {
  const open = async () => {
    render(<BuyOrderWidget record={widgetRecord("mtl-buy-order", { item_data: { product: "mm1" } })} />);
    // The account is read from the token before the amount may be typed.
    await waitFor(() => expect((screen.getByLabelText("Subscription Amount") as HTMLInputElement).disabled).toBe(false));
  };

  it("sends the minimum as typed and refuses one rupiah less, with the consent ticked", async () => {
    core.handle("buy_mutual_fund", () => ({ msg: { docno: "MF1", err_code: null, err_msg: null }, status: "00" }));
    await open();
    type("Subscription Amount", "99.999");
    fireEvent.click(screen.getByRole("checkbox"));
    submit("Submit Buy");
    await screen.findByText("Purchase amount is below minimum purchase");
    expect(sent("buy_mutual_fund")).toHaveLength(0);
    type("Subscription Amount", "100.000");
    expect(screen.queryByText("Purchase amount is below minimum purchase")).toBeNull();
    submit("Submit Buy");
    await waitFor(() => expect(sent("buy_mutual_fund")).toHaveLength(1));
    expect(sent("buy_mutual_fund")[0]).toMatchObject({ productCode: "MM1", invAmount: "100000", cif: "C00010001", invNo: "0010001F" });
    // A placed order clears the form and its consent.
    await waitFor(() => expect((screen.getByLabelText("Subscription Amount") as HTMLInputElement).value).toBe(""));
    expect(enabled("Submit Buy")).toBe(false);
  });

  it.each([
    ["no amount", "", true, false],
    ["an amount of 0", "0", true, false],
    ["no consent", "150000", false, false],
    ["an amount and the consent", "150000", true, true],
  ])("with %s the submit button's being enabled is %s", async (_, amount, consent, expected) => {
    await open();
    type("Subscription Amount", amount);
    if (consent) fireEvent.click(screen.getByRole("checkbox"));
    expect(enabled("Submit Buy")).toBe(expected);
  });

  it("shows the cash as loading, not as 0, until the account has been read", async () => {
    useCashPositionStore.setState({ cashPosData: {} });
    await open();
    const cash = () => screen.getByText("Cash Available").nextElementSibling as HTMLElement;
    expect(cash().querySelector('[role="progressbar"]')).not.toBeNull();
    expect(cash().textContent).not.toContain("0");
    act(() => useCashPositionStore.setState({ cashPosData: { "0010001T": { cashAvailForWithdraw: 0, mfBuyingPower: 0 } as CashPosition } }));
    // Looked for until a render has drawn it: one run on two loaded CPUs still showed the spinner on
    // the line after the change.
    await waitFor(() => expect(cash().textContent).toBe("Rp 0"));
    expect(cash().querySelector('[role="progressbar"]')).toBeNull();
  });

  it("takes a share of the cash available, and refuses more than the cash", async () => {
    await open();
    act(() => useCashPositionStore.setState({ cashPosData: { "0010001T": { cashAvailForWithdraw: 1_234_567.89, mfBuyingPower: 9 } as CashPosition } }));
    fireEvent.click(screen.getByRole("button", { name: "25%" }));
    expect((screen.getByLabelText("Subscription Amount") as HTMLInputElement).value).toBe("308.641");
    type("Subscription Amount", "1.234.568");
    fireEvent.click(screen.getByRole("checkbox"));
    submit("Submit Buy");
    await screen.findByText("The number of subscriptions exceeds the amount of cash available");
    expect(sent("buy_mutual_fund")).toHaveLength(0);
  });

  it("shows a time-out as failed, reads the order list again and never sends the order twice", async () => {
    core.handle("buy_mutual_fund", () => {
      throw { message: "The request timed out. Please try again." };
    });
    await open();
    type("Subscription Amount", "200.000");
    fireEvent.click(screen.getByRole("checkbox"));
    submit("Submit Buy");
    await waitFor(() => expect(toasts).toContainEqual(["error", "The request timed out. Please try again."]));
    await waitFor(() => expect(sent("get_order_list_mf")).toHaveLength(1));
    expect(sent("get_order_list_mf")[0]).toMatchObject({ page: "1", limit: "20", transactionStatus: "A", clientCode: "0010001F" });
    expect(sent("buy_mutual_fund")).toHaveLength(1);
    // The form keeps what was typed, for the user to decide once the list shows what the broker holds.
    expect((screen.getByLabelText("Subscription Amount") as HTMLInputElement).value).toBe("200.000");
  });

  it("shows the fund service's message of a refusal", async () => {
    core.handle("buy_mutual_fund", () => {
      throw { message: "Bad Request", status: "400", body: '{"status":"99","msg":"Fund is closed for subscription"}' };
    });
    await open();
    type("Subscription Amount", "200.000");
    fireEvent.click(screen.getByRole("checkbox"));
    submit("Submit Buy");
    await waitFor(() => expect(toasts).toContainEqual(["error", "Fund is closed for subscription"]));
  });
});

describe("the sell form", () => {
  const open = async () => {
    render(<SellOrderWidget record={widgetRecord("mtl-sell-order")} />);
    await screen.findByText("Rp 123.456,70");
  };

  it("sends the whole balance's text with isFull for 100 %, and the same units typed by hand without it", async () => {
    core.handle("post_redeem", () => ({ msg: { docno: "MF2", err_code: null, err_msg: null }, status: "00" }));
    await open();
    fireEvent.click(screen.getByRole("button", { name: "100%" }));
    expect((screen.getByLabelText("Units Amount") as HTMLInputElement).value).toBe("123,4567");
    expect((screen.getByLabelText("Redemption Amount") as HTMLInputElement).value).toBe("123.456,7");
    submit("Submit Sell");
    await waitFor(() => expect(sent("post_redeem")).toHaveLength(1));
    expect(sent("post_redeem")[0]).toMatchObject({ productCode: "MM1", unit: "123.4567", isFull: "true" });
    await waitFor(() => expect((screen.getByLabelText("Units Amount") as HTMLInputElement).value).toBe(""));
    type("Units Amount", "123,4567");
    expect((screen.getByLabelText("Redemption Amount") as HTMLInputElement).value).toBe("123.456,7");
    submit("Submit Sell");
    await waitFor(() => expect(sent("post_redeem")).toHaveLength(2));
    expect(sent("post_redeem")[1]).toMatchObject({ unit: "123.4567", isFull: "false" });
  });

  it("refuses a redemption worth less than the minimum", async () => {
    await open();
    type("Redemption Amount", "99.999");
    expect((screen.getByLabelText("Units Amount") as HTMLInputElement).value).toBe("99,999");
    submit("Submit Sell");
    await screen.findByText("Minimum redemption amount is IDR. 100.000");
    expect(sent("post_redeem")).toHaveLength(0);
  });

  it("without a position offers nothing to sell", async () => {
    useMFPositionStore.setState({ mfPosData: [] });
    render(<SellOrderWidget record={widgetRecord("mtl-sell-order")} />);
    for (const label of ["Mutual fund to sell", "Redemption Amount", "Units Amount"]) expect((screen.getByLabelText(label) as HTMLInputElement).disabled).toBe(true);
    expect(enabled("Submit Sell")).toBe(false);
    expect(screen.queryByText(/^Rp /)).toBeNull();
  });
});

describe("the switch form", () => {
  it("offers the manager's other funds, the first chosen, and sends the units as text", async () => {
    core.handle("get_list_switch_by_mi", (a) => {
      expect(a).toEqual({ miId: "MI1", id: "MM1" });
      return [
        { id: "EQ1", shortname: "Fund EQ1" },
        { id: "FI9", shortname: "Fund FI9" },
      ];
    });
    core.handle("switching_mutual_fund", () => ({ msg: { docno: "MF3", err_code: null, err_msg: null }, status: "00" }));
    render(<SwitchOrderWidget record={widgetRecord("mtl-switching-order")} />);
    await waitFor(() => expect(screen.getByLabelText("Switching To").textContent).toContain("Fund EQ1"));
    await waitFor(() => expect((screen.getByLabelText("Units Amount") as HTMLInputElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole("button", { name: "50%" }));
    expect((screen.getByLabelText("Units Amount") as HTMLInputElement).value).toBe("61,72835");
    // The amount is the source fund's catalogue NAV times the units.
    expect((screen.getByLabelText("Switching Amount") as HTMLInputElement).value).toBe("61.728,35");
    await act(async () => submit("Submit Switch"));
    await waitFor(() => expect(sent("switching_mutual_fund")).toHaveLength(1));
    expect(sent("switching_mutual_fund")[0]).toMatchObject({ productCodeOut: "MM1", productCodeIn: "EQ1", unit: "61.72835" });
    await waitFor(() => expect(toasts).toContainEqual(["success", "Success switching order (MF3)"]));
    expect((screen.getByLabelText("Units Amount") as HTMLInputElement).value).toBe("0");
  });
});

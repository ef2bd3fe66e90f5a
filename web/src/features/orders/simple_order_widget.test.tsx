// @vitest-environment jsdom
// The Simple Order's confirmation: a submit opens the dialog of the ticket that sent it, and its
// request goes to this window only, so a ticket of the same id in another window (one layout in
// two windows) neither shows it nor sends it. A sent order clears the lots, a failed one keeps them.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useOrderConfirmationStore } from "../../context/stores/order_confirmation_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

const FIRST = "stk-simple-order";
const SECOND = "stk-simple-order-a1b2c3d4e5";

beforeAll(async () => {
  await import("./simple_order_widget");
});

beforeEach(() => {
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_account_cash_position", () => ({
    AccCashPos: { accCashPosInfo: [{ accno: WIDGET_USER, cashBalance: 10_000_000, cashonhand: 7_500_000, tradingLimit: 20_000_000 }] },
  }));
  core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 15_000_000 }));
  core.handle("get_marketinfo_latestprice", () => ({ curMsgInfo: [{ latestPrice: { last: 4_520, change: 20, changePct: 0.44, prev: 4_500 } }] }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useCashPositionStore.setState({ cashPosData: {} });
  useOrderConfirmationStore.getState().setShowConfirmation("simple", true);
});

const ticket = (id: string) => screen.getAllByTestId("simple-order").find((t) => t.closest(`[data-testid="widget-${id}"]`))!;

it("a submit opens the dialog of its own ticket only, asked of this window alone", async () => {
  useWidgetStore.setState({
    widgetData: [
      widgetRecord(FIRST, { label: "Simple Order", width: 300, height: 470, item_data: { stockCode: "BBCA", buySell: "B" } }),
      widgetRecord(SECOND, { label: "Simple Order", width: 300, height: 470, item_data: { stockCode: "BBCA", buySell: "B" } }),
    ],
  });
  renderStockCanvas();
  await waitFor(() => expect(screen.getAllByTestId("simple-order")).toHaveLength(2));
  const first = within(ticket(FIRST));
  fireEvent.change(ticket(FIRST).querySelector('input[name="ordPrice"]')!, { target: { value: "4520" } });
  fireEvent.change(ticket(FIRST).querySelector('input[name="ordQty"]')!, { target: { value: "1" } });
  const submit = first.getByRole("button", { name: "Submit Buy" }) as HTMLButtonElement;
  await waitFor(() => expect(submit.disabled).toBe(false));
  fireEvent.click(submit);

  await within(ticket(FIRST)).findByTestId("order-confirmation-buy");
  expect(within(ticket(SECOND)).queryByTestId("order-confirmation-buy")).toBeNull();
  const shown = (cmd: string) => core.calls.filter((c) => c.cmd === cmd && (c.args as { event?: string }).event === "ShowSimpleBuyConfirmation");
  expect(shown("plugin:event|emit_to").map((c) => [(c.args as { label: string }).label, (c.args as { payload: { widgetId: string } }).payload.widgetId])).toEqual([
    ["main", FIRST],
  ]);
  expect(shown("plugin:event|emit")).toEqual([]);
});

it.each([
  { name: "a taken order clears the lots", answer: () => ({ status: 0 }), toast: "Cool, your order is being processed", lots: "0" },
  { name: "a timed-out order keeps them", answer: () => Promise.reject({ message: "The request timed out. Please try again." }), toast: "The request timed out. Please try again.", lots: "2" },
])("$name once the dialog closes", async ({ answer, toast, lots }) => {
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  core.handle("plugin:sql|select", () => [{ lot_size: 100 }]);
  core.handle("post_buy_sell_order", answer);
  useWidgetStore.setState({ widgetData: [widgetRecord(FIRST, { label: "Simple Order", width: 300, height: 470, item_data: { stockCode: "BBCA", buySell: "B" } })] });
  renderStockCanvas();
  await waitFor(() => expect(screen.getAllByTestId("simple-order")).toHaveLength(1));
  fireEvent.change(ticket(FIRST).querySelector('input[name="ordPrice"]')!, { target: { value: "4520" } });
  fireEvent.change(ticket(FIRST).querySelector('input[name="ordQty"]')!, { target: { value: "2" } });
  const submit = within(ticket(FIRST)).getByRole("button", { name: "Submit Buy" }) as HTMLButtonElement;
  await waitFor(() => expect(submit.disabled).toBe(false));
  fireEvent.click(submit);
  const dialog = await within(ticket(FIRST)).findByTestId("order-confirmation-buy");
  fireEvent.click(within(dialog).getByRole("button", { name: "buy" }));
  await waitFor(() => expect(within(ticket(FIRST)).queryByTestId("order-confirmation-buy")).toBeNull());
  await waitFor(() => expect(toasts.map(([, text]) => text)).toContain(toast));
  await waitFor(() => expect((ticket(FIRST).querySelector('input[name="ordQty"]') as HTMLInputElement).value).toBe(lots));
  expect(core.calls.filter((c) => c.cmd === "post_buy_sell_order")).toHaveLength(1);
});

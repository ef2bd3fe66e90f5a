// @vitest-environment jsdom
// The Order List's Basic tab as drawn: orders of one second keep their places whatever order the
// broker's answers hand them over in (an amend's reload used to swap them), a shift-click spans the
// rows as the table shows them, and a bulk withdrawal names exactly the orders ticked, as listed,
// whatever the list did in between.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useOrderConfirmationStore } from "../../context/stores/order_confirmation_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { useOrderListStore } from "./order_list_stores";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

const SECOND = 1_765_950_000;
type Order = { id: string; price?: number; at?: number };
const broker = ({ id, price = 1_000, at = SECOND }: Order) => ({
  ordId: id,
  exchordid: `X${id}`,
  stockcode: "TLKM",
  buySell: "B",
  ostatus: "O",
  ordPrice: price,
  ordQty: 100,
  matchQty: 0,
  avgPrice: 0,
  relTime: at,
  clOrdreff: `R${id}`,
});

let answer: Order[] = [];

beforeAll(async () => {
  await import("./order_list_widget");
});

beforeEach(() => {
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_order_list_stock_paging", (a) => {
    const { page } = a as { page: number };
    return { releaseDirectInfo: page === 1 ? answer.map(broker) : [] };
  });
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useOrderListStore.getState().reset();
});

async function openList() {
  useWidgetStore.setState({ widgetData: [widgetRecord("stk-order-list", { label: "Order List", width: 705, height: 354 })] });
  renderStockCanvas();
  return screen.findByTestId("basic-orders");
}

/** The order ids of the drawn rows, top to bottom. */
const drawn = (table: HTMLElement) =>
  [...table.querySelectorAll("tr[data-row-index] input[aria-label^='Select ']")].map((b) => b.getAttribute("aria-label")!.slice("Select ".length));

describe("the Basic tab's order", () => {
  it.each([
    { name: "one second, newest number first", orders: [{ id: "1" }, { id: "2" }, { id: "3" }], ids: ["3", "2", "1"] },
    { name: "one second, handed over shuffled", orders: [{ id: "2" }, { id: "3" }, { id: "1" }], ids: ["3", "2", "1"] },
    { name: "numbers of other lengths compare as numbers", orders: [{ id: "9" }, { id: "10" }, { id: "100" }], ids: ["100", "10", "9"] },
    { name: "a later second still comes first", orders: [{ id: "3" }, { id: "1", at: SECOND + 1 }, { id: "2" }], ids: ["1", "3", "2"] },
  ])("$name", async ({ orders, ids }) => {
    answer = orders;
    const table = await openList();
    await waitFor(() => expect(drawn(table)).toEqual(ids));
  });

  it("keeps orders of one second in their places when a reload after an amend hands them over in another order", async () => {
    answer = [{ id: "3" }, { id: "2" }, { id: "1" }];
    const table = await openList();
    await waitFor(() => expect(drawn(table)).toEqual(["3", "2", "1"]));
    // The amended order comes back last, at its new price.
    answer = [{ id: "3" }, { id: "1" }, { id: "2", price: 1_005 }];
    await useOrderListStore.getState().fetchOrderList(WIDGET_USER, 1);
    await waitFor(() => expect(within(table).getByText("1.005")).toBeTruthy());
    expect(drawn(table)).toEqual(["3", "2", "1"]);
  });

  it("spans a shift-click over the rows as drawn, in the sort the trader chose", async () => {
    answer = [{ id: "3", price: 200 }, { id: "2", price: 300 }, { id: "1", price: 100 }];
    const table = await openList();
    await waitFor(() => expect(drawn(table)).toEqual(["3", "2", "1"]));
    fireEvent.click(within(table).getByText("Price"));
    await waitFor(() => expect(drawn(table)).toEqual(["1", "3", "2"]));
    fireEvent.click(within(table).getByLabelText("Select 1"));
    fireEvent.click(within(table).getByLabelText("Select 3"), { shiftKey: true });
    const checked = () => drawn(table).filter((id) => (within(table).getByLabelText(`Select ${id}`) as HTMLInputElement).checked);
    await waitFor(() => expect(checked()).toEqual(["1", "3"]));
    expect(screen.getByTestId("order-totals").textContent).toContain("Order Selected = 2 Order(s)");
  });
});

describe("the title bar's column chooser", () => {
  it("opens over the tab shown, hides a column there, and closes", async () => {
    answer = [{ id: "1" }];
    const table = await openList();
    await waitFor(() => expect(drawn(table)).toEqual(["1"]));
    fireEvent.click(screen.getByRole("button", { name: "View" }));
    const chooser = await screen.findByRole("dialog", { name: "Table View" });
    const header = () => table.querySelector('th[data-column="avgPrice"]');
    expect(header()).not.toBeNull();
    fireEvent.click(within(chooser).getByLabelText("Match Price"));
    await waitFor(() => expect(header()).toBeNull());
    fireEvent.click(within(chooser).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Table View" })).toBeNull());
  });
});

describe("a bulk withdrawal from the Basic tab", () => {
  const sent: Array<{ clientCode: string; cancelItem: Array<Record<string, string>> }> = [];
  beforeEach(() => {
    sent.length = 0;
    useOrderConfirmationStore.getState().setShowConfirmation("withdraw", false);
    core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1", ntime: "100000" }));
  });

  async function tick(ids: string[]) {
    answer = [{ id: "3" }, { id: "2" }, { id: "1" }];
    const table = await openList();
    await waitFor(() => expect(drawn(table)).toEqual(["3", "2", "1"]));
    for (const id of ids) fireEvent.click(within(table).getByLabelText(`Select ${id}`));
    return table;
  }

  it("sends one request with exactly the ticked orders, by their ids and references, after the list reloaded around them", async () => {
    core.handle("post_withdraw_order_bulk", (a) => {
      sent.push(JSON.parse((a as { requestBody: string }).requestBody));
      return { status: 0, message: "success" };
    });
    const table = await tick(["3", "1"]);
    // A new order comes in on top and the rest come back in another order: the ticks stay on theirs.
    answer = [{ id: "4", at: SECOND + 5 }, { id: "1" }, { id: "2" }, { id: "3" }];
    await useOrderListStore.getState().fetchOrderList(WIDGET_USER, 1);
    await waitFor(() => expect(drawn(table)).toEqual(["4", "3", "2", "1"]));
    fireEvent.click(screen.getByRole("button", { name: "Submit Withdraw" }));
    await waitFor(() => expect(sent).toHaveLength(1));
    const [request] = sent;
    expect(request.clientCode).toBe(WIDGET_USER);
    expect(request.cancelItem.map((i) => [i.orderID, i.oldCliOrderRef, i.stockCode]).sort()).toEqual([
      ["1", "R1", "TLKM"],
      ["3", "R3", "TLKM"],
    ]);
    expect(new Set(request.cancelItem.map((i) => i.newCliOrderRef)).size).toBe(2);
    await waitFor(() => expect(toasts).toContainEqual(["success", "Cool, your order is being processed!", undefined]));
    expect(within(table).getByLabelText("Select 3")).toHaveProperty("checked", false);
  });

  it.each([
    {
      name: "a partly failed answer names the orders that were not withdrawn",
      answer: () => ({ status: -1, message: "1 of 2 orders not withdrawn", data: { status: "R", rejectReason: "1: Order 1 is already matched" } }),
      toast: ["error", "1: Order 1 is already matched"],
      requests: 1,
    },
    { name: "a failed request says so and is not sent again", answer: () => Promise.reject({ status: 500 }), toast: ["error", "Failed to withdraw order"], requests: 1 },
  ])("$name", async ({ answer: reply, toast, requests }) => {
    let calls = 0;
    core.handle("post_withdraw_order_bulk", () => {
      calls++;
      return reply();
    });
    await tick(["2", "1"]);
    fireEvent.click(screen.getByRole("button", { name: "Submit Withdraw" }));
    await waitFor(() => expect(toasts.some(([kind, text]) => kind === toast[0] && text === toast[1])).toBe(true));
    expect(calls).toBe(requests);
    expect(toasts.some(([kind]) => kind === "success")).toBe(false);
  });

  it("sends nothing while the session takes no withdrawals", async () => {
    let calls = 0;
    core.handle("post_withdraw_order_bulk", () => {
      calls++;
      return { status: 0 };
    });
    core.handle("get_trading_session", () => ({ state: "PRE_CLOSE_NO_CANCEL", ntime: "155500" }));
    await tick(["2", "1"]);
    fireEvent.click(screen.getByRole("button", { name: "Submit Withdraw" }));
    await waitFor(() => expect(toasts).toContainEqual(["error", "Cannot Withdraw: Action not available during this session.", undefined]));
    expect(calls).toBe(0);
  });
});

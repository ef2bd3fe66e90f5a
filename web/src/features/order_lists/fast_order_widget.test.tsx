// @vitest-environment jsdom
// The Fast Order ladder's own orders and clicks as a trader handles them: a drag to another price
// sends one bulk amend of the orders there (a buy after its buying-power check), Escape or a drop on
// the row it came from sends nothing, and a second click while an order is in flight sends no
// second order; a failed withdrawal from the hover card or a drop outside says so in the ladder's
// words; the header's change and the rows' lot changes carry their signs.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useOrderConfirmationStore } from "../../context/stores/order_confirmation_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { useFastOrderStore } from "./fast_order_store";
import { useOrderListFastStore } from "./order_list_stores";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

// Two own buys of 2 and 1 lots at 496, in a book around 500 whose steps are 2.
const own = [
  { ordId: "SB-1", clOrdreff: "R1", stockcode: "TLKM", buySell: "B", ostatus: "O", ordPrice: 496, ordQty: 200, matchQty: 0, relTime: 1 },
  { ordId: "SB-2", clOrdreff: "R2", stockcode: "TLKM", buySell: "B", ostatus: "O", ordPrice: 496, ordQty: 100, matchQty: 0, relTime: 2 },
];
const book = { last: 500, prev: 500, ara: 510, arb: 490, buyOrderBook: [{ price: 496, quantity: 4, queue: 2 }], sellOrderBook: [{ price: 504, quantity: 9, queue: 3 }] };

let amends: Array<{ amendItem: Array<Record<string, unknown>> }> = [];
let limit = { cash: 10_000_000, tradinglimit: 0 };

beforeAll(async () => {
  await import("./fast_order_widget");
});

beforeEach(() => {
  amends = [];
  limit = { cash: 10_000_000, tradinglimit: 0 };
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_order_book", () => ({ curMsgInfo: [{ obSummary: book }] }));
  core.handle("get_fraksi", () => ({ data: [{ minPrice: 0, maxPrice: 2000, fraction: 2 }] }));
  core.handle("get_fast_order_list", () => ({ releaseDirectInfo: own }));
  core.handle("get_account_cash_position", () => ({ AccCashPos: { accCashPosInfo: [{ accno: WIDGET_USER, cashBalance: 10_000_000, tradingLimit: 20_000_000 }] } }));
  core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 20_000_000 }));
  core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1", ntime: "100000" }));
  core.handle("post_amend_trading_limit", () => ({ data: limit }));
  core.handle("post_amend_bulk_order", (a) => {
    amends.push(JSON.parse((a as { requestBody: string }).requestBody));
    return { status: 0, message: "success" };
  });
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useOrderListFastStore.setState({ orderList: {} });
  useFastOrderStore.setState({ orderQtyMethod: "qty", orderQty: 1, content: null });
});

async function openLadder() {
  useWidgetStore.setState({ widgetData: [widgetRecord("stk-fast-order", { label: "Fast Order", width: 614, height: 700, item_data: { stockCode: "TLKM" } })] });
  renderStockCanvas();
  return screen.findByTestId("own-B-496");
}

const row = (price: number) => document.querySelector(`[data-ladder-price="${price}"]`)!;
const release = (on: Element) => act(() => void on.dispatchEvent(new MouseEvent("pointerup", { bubbles: true })));
const settle = () => act(() => new Promise((r) => setTimeout(r, 50)));

describe("dragging own orders on the ladder", () => {
  it("amends every own order at the dragged price to the price it is dropped on, in one request", async () => {
    const cell = await openLadder();
    fireEvent.pointerDown(cell);
    await release(row(492));
    await waitFor(() => expect(amends).toHaveLength(1));
    expect(amends[0].amendItem.map((i) => [i.orderID, i.oldCliOrderRef, i.newPrice, i.newQty])).toEqual([
      ["SB-1", "R1", 492, 200],
      ["SB-2", "R2", 492, 100],
    ]);
  });

  it.each([
    { name: "Escape, then a release on another row", end: async () => {
        fireEvent.keyDown(window, { key: "Escape" });
        await release(row(492));
      } },
    { name: "a drop on the row it came from", end: () => release(row(496)) },
  ])("sends nothing after $name", async ({ end }) => {
    const cell = await openLadder();
    fireEvent.pointerDown(cell);
    await end();
    await settle();
    expect(amends).toEqual([]);
    expect(screen.queryByTestId("fast-withdraw-confirmation")).toBeNull();
  });

  it("refuses a buy's drag above what the cash and the trading limit pay for", async () => {
    limit = { cash: 100_000, tradinglimit: 140_000 };
    const cell = await openLadder();
    fireEvent.pointerDown(cell);
    // 300 shares at 504 is 151,200.
    await release(row(504));
    await waitFor(() => expect(toasts).toContainEqual(["error", "Buying Power not enough", undefined]));
    expect(amends).toEqual([]);
  });
});

describe("a withdrawal from the ladder that fails", () => {
  const hoverWithdraw = async () => {
    fireEvent.mouseEnter(screen.getByRole("button", { name: "Buy at 496" }).parentElement!);
    fireEvent.click(within(await screen.findByTestId("fast-hover-card")).getByRole("button", { name: "Withdraw" }));
  };
  const dropOutside = async () => {
    fireEvent.pointerDown(screen.getByTestId("own-B-496"));
    await release(document.body);
  };
  it.each([
    { name: "the hover card's Withdraw", confirm: false, act: hoverWithdraw },
    { name: "a drop outside the ladder", confirm: false, act: dropOutside },
    {
      name: "a drop outside the ladder, confirmed",
      confirm: true,
      act: async () => {
        await dropOutside();
        fireEvent.click(within(await screen.findByTestId("fast-withdraw-confirmation")).getByRole("button", { name: "Withdraw" }));
      },
    },
  ])("says so after $name, and sends it once", async ({ confirm, act: withdraw }) => {
    useOrderConfirmationStore.getState().setShowConfirmation("fast", confirm);
    const withdrawals: unknown[] = [];
    core.handle("post_withdraw_order_bulk", (a) => {
      withdrawals.push(JSON.parse((a as { requestBody: string }).requestBody));
      return Promise.reject({ message: "The request timed out. Please try again." });
    });
    await openLadder();
    await withdraw();
    await waitFor(() => expect(toasts).toContainEqual(["error", "Error when withdraw order", undefined]));
    expect(withdrawals).toEqual([expect.objectContaining({ cancelItem: [expect.objectContaining({ orderID: "SB-1" }), expect.objectContaining({ orderID: "SB-2" })] })]);
  });
});

describe("the ladder's changes", () => {
  it("carry their signs: a fall and a shrinking queue read with a minus, a rise with a plus", async () => {
    core.handle("get_order_book", () => ({ curMsgInfo: [{ obSummary: { ...book, last: 496 } }] }));
    core.handle("subscribe_orderbook_expand", () => "book-TLKM");
    core.handle("nats_unsubscribe", () => null);
    await openLadder();
    await waitFor(() => expect(screen.getByTestId("fast-last").textContent).toBe("496 -4 (-0.80)%"));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_orderbook_expand")).toBe(true));
    act(() =>
      core.emitNative("book-TLKM", {
        buyOrderBook: [{ price: 496, quantity: 1_004, queue: 2 }],
        sellOrderBook: [{ price: 504, quantity: 7, queue: 3 }],
      }),
    );
    // Each row's bid change stands left of the price, its offer change right of it.
    const change = (price: number, side: 0 | 1) => row(price).querySelectorAll(".kp-ladder-queue")[side]?.textContent;
    await waitFor(() => expect([change(496, 0), change(504, 1)]).toEqual(["+1.000", "-2"]));
  });
});

describe("a click order", () => {
  it("goes once while the first is in flight", async () => {
    useOrderConfirmationStore.getState().setShowConfirmation("fast", false);
    const placed: unknown[] = [];
    let answer: (value: unknown) => void = () => undefined;
    core.handle("post_buy_sell_order", (a) => {
      placed.push(a);
      return new Promise((r) => (answer = r));
    });
    await openLadder();
    const plus = screen.getByRole("button", { name: "Buy at 494" });
    fireEvent.click(plus);
    fireEvent.click(plus);
    await waitFor(() => expect(placed).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Buy at 492" }));
    await settle();
    expect(placed).toHaveLength(1);
    await act(async () => answer({ status: 0 }));
    await waitFor(() => expect(toasts).toContainEqual(["success", "Cool, your order is being processed!", undefined]));
    expect(placed).toHaveLength(1);
  });
});

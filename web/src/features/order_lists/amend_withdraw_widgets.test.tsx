// @vitest-environment jsdom
// The Amend Order and Withdraw Order widgets around their tables: the order's book beside the amend
// form hands its price over, the amend table lists the active orders and a click on a row's cells
// chooses the order the amend goes to, the Withdraw Order shows the book of the stock whose code is
// clicked and lists the latest orders first.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { installProvided, provide, type SlotProps } from "../../components/widget/slot";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useFraksiStore } from "../../context/stores/fraksi_store";
import { useOrderConfirmationStore } from "../../context/stores/order_confirmation_store";
import { useOrderListStore } from "./order_list_stores";

const toasts = vi.hoisted(() => [] as ToastCall[]);
// The analytics client itself is the stand-in, so every event the widget sends is seen.
const tracked = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("mixpanel-browser", () => ({
  default: { init: () => ({ register: () => undefined, track: (event: string, props: unknown) => tracked.push([event, props]) }) },
}));
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

// The market feature's book, standing in: it names its stock and hands a price over.
function Book({ stockCode, onPrice }: SlotProps["order-book"]) {
  return (
    <button type="button" onClick={() => onPrice?.(1_010)}>
      book of {stockCode || "nothing"}
    </button>
  );
}

const SECOND = 1_765_950_000;
const broker = (id: string, stockcode: string, at = SECOND) => ({
  ordId: id,
  exchordid: `X${id}`,
  stockcode,
  buySell: "B",
  ostatus: "O",
  ordPrice: 1_000,
  ordQty: 300,
  matchQty: 0,
  avgPrice: 0,
  relTime: at,
  clOrdreff: `R${id}`,
});

// An order as the active list sends it: lots, the date and time as texts.
const listed = (id: string, stockCode: string, price: number, volume: number, volumeDone = 0) => ({
  id,
  orderDate: "20251217",
  orderTime: "09:15:00",
  stockCode,
  board: "RG",
  bs: "B",
  orderStatus: volumeDone > 0 ? "P" : "O",
  volume,
  volumeDone,
  price,
  idx: `X${id}`,
  accname: "Widget User",
  orderReff: `R${id}`,
  orderPeriod: 0,
  message: "",
});
const cashPosition = { accno: WIDGET_USER, cashBalance: 5_000_000, tradingLimit: 5_000_000, cashonhand: 5_000_000, rratio: 0, bonds: 0, mfBuyingPower: 0, cashAvailForWithdraw: 0 };
let cash: (typeof cashPosition)[] | null = [cashPosition];
let active: ReturnType<typeof listed>[] = [];
let day: ReturnType<typeof broker>[] = [];

beforeAll(async () => {
  await Promise.all([import("./amend_order_widget"), import("./withdraw_order_widget")]);
});

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  cash = [cashPosition];
  useCashPositionStore.setState({ cashPosData: {} });
  core.handle("get_account_cash_position", () => ({ AccCashPos: { status: "0", description: "", accCashPosInfo: cash, cifCashPosInfo: null } }));
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  day = [broker("1", "TLKM"), broker("2", "BBCA", SECOND + 60), broker("3", "BBRI")];
  active = [];
  core.handle("get_order_list_stock", () => ({ releaseDirectInfo: day }));
  core.handle("get_active_order_list", () => ({ message: "success", length: active.length, data: active }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useOrderListStore.getState().reset();
  installProvided([provide("order-book", Book)]);
});

afterEach(() => installProvided([]));

function open(id: string, data: Record<string, unknown>) {
  useWidgetStore.setState({ widgetData: [widgetRecord(id, { label: id, width: 620, height: 523, item_data: data })] });
  renderStockCanvas();
}

const drawnIds = (table: HTMLElement, label: RegExp) =>
  [...table.querySelectorAll("tr[data-row-index] [aria-label]")].map((b) => b.getAttribute("aria-label")!).filter((l) => label.test(l));

/** The Amend Order on the order list as the sign-in loaded it. */
async function openAmend(data: Record<string, unknown>) {
  await useOrderListStore.getState().fetchAllOrderList(WIDGET_USER);
  open("stk-amend-order", data);
}

const amendRow = (id: string) => screen.getByRole("button", { name: `Choose ${id}` }).closest("tr") as HTMLElement;
const shownForm = () => ({
  stock: (screen.getByLabelText("Stock Code") as HTMLInputElement).value,
  price: (screen.getByLabelText("Price") as HTMLInputElement).value,
  lot: (screen.getByLabelText("Lot") as HTMLInputElement).value,
});

describe("the Amend Order", () => {
  it("shows the chosen order's book beside the form, and a price clicked there becomes the new price", async () => {
    await openAmend({ stockCode: "TLKM", ordId: "1" });
    const book = await screen.findByTestId("amend-book");
    await waitFor(() => expect(within(book).getByText("book of TLKM")).toBeTruthy());
    const price = screen.getByLabelText("Price") as HTMLInputElement;
    await waitFor(() => expect(price.value).toBe("1.000"));
    fireEvent.click(within(book).getByText("book of TLKM"));
    await waitFor(() => expect(price.value).toBe("1.010"));
    expect(screen.getByTestId("amend-total").textContent).toBe("Rp.303.000");
  });

  it("steps the price by the fraction of its band, across a band's edge too, and clears price and lot", async () => {
    // Bands of 5 up to 1,995 and of 10 from 2,000.
    useFraksiStore.setState({ fraksi: [{ minPrice: 500, maxPrice: 1_995, fraction: 5 }, { minPrice: 2_000, maxPrice: 4_990, fraction: 10 }] } as never);
    await openAmend({ stockCode: "TLKM", ordId: "1" });
    const price = (await screen.findByLabelText("Price")) as HTMLInputElement;
    await waitFor(() => expect(price.value).toBe("1.000"));
    const field = price.closest(".kp-field") as HTMLElement;
    const steps: Array<[string, () => void, string]> = [
      ["plus", () => fireEvent.click(within(field).getByRole("button", { name: "Increase" })), "1.005"],
      ["minus", () => fireEvent.click(within(field).getByRole("button", { name: "Decrease" })), "1.000"],
      ["arrow down", () => fireEvent.keyDown(price, { key: "ArrowDown" }), "995"],
      ["typed at the band's edge", () => fireEvent.change(price, { target: { value: "2000" } }), "2.000"],
      ["minus below the edge", () => fireEvent.click(within(field).getByRole("button", { name: "Decrease" })), "1.995"],
      ["arrow up over the edge", () => fireEvent.keyDown(price, { key: "ArrowUp" }), "2.000"],
      ["arrow up in the upper band", () => fireEvent.keyDown(price, { key: "ArrowUp" }), "2.010"],
      ["cleared", () => fireEvent.click(within(field).getByRole("button", { name: "Clear" })), "0"],
    ];
    for (const [what, act, shown] of steps) {
      act();
      await waitFor(() => expect(price.value, what).toBe(shown));
    }
    expect(screen.getByTestId("amend-total").textContent).toBe("Rp.0");
    expect((screen.getByRole("button", { name: "Submit Amend" }) as HTMLButtonElement).disabled).toBe(true);
    const lot = screen.getByLabelText("Lot") as HTMLInputElement;
    expect(lot.value).toBe("3");
    fireEvent.click(within(lot.closest(".kp-field") as HTMLElement).getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(lot.value).toBe("0"));
  });
});

describe("the Amend Order's list", () => {
  it("holds the account's active orders in the service's order, and a click on a row's code, side, status, price or lot chooses that order", async () => {
    active = [listed("7", "TLKM", 1_000, 5, 2), listed("8", "BBCA", 9_000, 4), listed("9", "BBRI", 4_000, 1)];
    await openAmend({});
    const table = await screen.findByTestId("amend-orders");
    await waitFor(() => expect(drawnIds(table, /^Choose /)).toEqual(["Choose 7", "Choose 8", "Choose 9"]));
    expect(shownForm().stock).toBe("");
    // The cells that choose, in the columns' order: code, side, status, price, lot.
    const cases: Array<[string, number, string, { stock: string; price: string; lot: string }]> = [
      ["code", 0, "8", { stock: "BBCA", price: "9.000", lot: "4" }],
      ["side", 1, "7", { stock: "TLKM", price: "1.000", lot: "3" }],
      ["status", 2, "9", { stock: "BBRI", price: "4.000", lot: "1" }],
      ["price", 3, "8", { stock: "BBCA", price: "9.000", lot: "4" }],
      ["lot", 4, "7", { stock: "TLKM", price: "1.000", lot: "3" }],
    ];
    for (const [cell, index, id, form] of cases) {
      const picks = amendRow(id).querySelectorAll(".kp-amend-pick");
      expect(picks, cell).toHaveLength(5);
      fireEvent.click(picks[index]);
      await waitFor(() => expect(shownForm(), cell).toEqual(form));
      expect(screen.getByRole("button", { name: `Choose ${id}` })).toHaveProperty("disabled", true);
      expect(amendRow(id).getAttribute("aria-selected"), cell).toBe("true");
    }
    // Another cell of another row (its remaining lots) chooses nothing.
    fireEvent.click(within(amendRow("9")).getAllByText("1").at(-1)!);
    expect(shownForm().stock).toBe("TLKM");
  });

  it("sends the amend for the order chosen, by its id and reference as listed, though both lists reload in between", async () => {
    const sent: Array<Record<string, unknown>> = [];
    core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1", ntime: "100000" }));
    core.handle("post_amend_order", (a) => {
      sent.push(JSON.parse((a as { requestBody: string }).requestBody));
      return { status: 0, message: "success" };
    });
    useOrderConfirmationStore.getState().setShowConfirmation("amend", false);
    active = [listed("1", "TLKM", 1_000, 3), listed("2", "BBCA", 1_000, 6, 2), listed("3", "BBRI", 1_000, 3)];
    // Opened for order 1 from the order list; the user then chooses order 2.
    await openAmend({ stockCode: "TLKM", ordId: "1" });
    await waitFor(() => expect(shownForm().stock).toBe("TLKM"));
    const table = screen.getByTestId("amend-orders");
    await waitFor(() => expect(drawnIds(table, /^Choose /)).toEqual(["Choose 1", "Choose 2", "Choose 3"]));
    fireEvent.click(amendRow("2").querySelectorAll(".kp-amend-pick")[3]);
    await waitFor(() => expect(shownForm()).toEqual({ stock: "BBCA", price: "1.000", lot: "4" }));

    // A new order comes in: the active list shows it where order 2 stood, and the order list grows.
    active = [listed("1", "TLKM", 1_000, 3), listed("4", "ASII", 1_000, 9), listed("3", "BBRI", 1_000, 3), listed("2", "BBCA", 1_000, 6, 2)];
    day = [...day, broker("4", "ASII", SECOND + 120)];
    await Promise.all([useOrderListStore.getState().fetchActiveOrderList(WIDGET_USER), useOrderListStore.getState().fetchAllOrderList(WIDGET_USER)]);
    await waitFor(() => expect(drawnIds(table, /^Choose /)).toEqual(["Choose 1", "Choose 4", "Choose 3", "Choose 2"]));
    expect(shownForm()).toEqual({ stock: "BBCA", price: "1.000", lot: "4" });

    fireEvent.change(screen.getByLabelText("Price"), { target: { value: "1005" } });
    fireEvent.click(screen.getByRole("button", { name: "Submit Amend" }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]).toMatchObject({ clientCode: WIDGET_USER, orderID: "2", oldCliOrderRef: "R2", newPrice: 1_005, newQty: 600 });
  });
});

describe("the Amend Order's guards and events", () => {
  it("keeps Submit off until the account's cash position is loaded", async () => {
    cash = null;
    await openAmend({ stockCode: "TLKM", ordId: "1" });
    await waitFor(() => expect(shownForm().price).toBe("1.000"));
    fireEvent.change(screen.getByLabelText("Price"), { target: { value: "1005" } });
    const submit = screen.getByRole("button", { name: "Submit Amend" }) as HTMLButtonElement;
    await waitFor(() => expect(shownForm().price).toBe("1.005"));
    expect(submit.disabled).toBe(true);
    await useCashPositionStore.getState().setCashPosData(WIDGET_USER);
    expect(submit.disabled).toBe(true);
    cash = [cashPosition];
    await useCashPositionStore.getState().setCashPosData(WIDGET_USER);
    await waitFor(() => expect(submit.disabled).toBe(false));
  });

  it("reports a price or lot edit once the typing stops, the submission with its value bucket, and the closing with the order on the form", async () => {
    core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1", ntime: "100000" }));
    core.handle("post_amend_order", () => ({ status: 0, message: "success" }));
    useOrderConfirmationStore.getState().setShowConfirmation("amend", false);
    active = [listed("1", "TLKM", 1_000, 3)];
    await openAmend({ stockCode: "TLKM", ordId: "1" });
    await waitFor(() => expect(shownForm().price).toBe("1.000"));
    const amendEvents = () => tracked.filter(([name]) => name.startsWith("amend_order_") && name !== "amend_order_opened");
    // Two quick price edits are one event with the last price; a lot set back to the remaining lots is none.
    fireEvent.change(screen.getByLabelText("Price"), { target: { value: "1005" } });
    fireEvent.change(screen.getByLabelText("Price"), { target: { value: "1010" } });
    fireEvent.change(screen.getByLabelText("Lot"), { target: { value: "2" } });
    await waitFor(() => expect(amendEvents()).toHaveLength(2));
    fireEvent.change(screen.getByLabelText("Lot"), { target: { value: "3" } });
    fireEvent.click(screen.getByRole("button", { name: "Submit Amend" }));
    await waitFor(() => expect(amendEvents()).toHaveLength(3));
    // A sent amend empties the form; the order chosen again is the one the closing names.
    await waitFor(() => expect(shownForm().stock).toBe(""));
    fireEvent.click(amendRow("1").querySelectorAll(".kp-amend-pick")[0]);
    await waitFor(() => expect(shownForm().stock).toBe("TLKM"));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await new Promise((r) => setTimeout(r, 900));
    const order = { "Stock Symbol": "TLKM", "Order Side": "Buy" };
    expect(amendEvents()).toEqual([
      ["amend_order_price_changed", { ...order, "Original Price": 1_000, "New Price": 1_010 }],
      ["amend_order_lot_changed", { ...order, "Original Lot": 3, "New Lot": 2 }],
      [
        "amend_order_submitted",
        { ...order, "Original Price": 1_000, "New Price": 1_010, "Original Lot": 3, "New Lot": 3, "Order Value Bucket": expect.any(String), "Confirmation Enabled": false },
      ],
      ["amend_order_closed", order],
    ]);
  });
});

describe("the Withdraw Order", () => {
  it("lists the latest orders first, and a clicked code shows that stock's book over the tabs", async () => {
    open("stk-withdraw-order", { stockCode: "TLKM" });
    const table = await screen.findByTestId("withdraw-basic");
    await waitFor(() => expect(drawnIds(table, /^Select /)).toEqual(["Select 2", "Select 3", "Select 1"]));
    const book = screen.getByTestId("withdraw-book");
    expect(within(book).getByText("book of TLKM")).toBeTruthy();
    fireEvent.click(within(table).getByRole("button", { name: "BBRI" }));
    await waitFor(() => expect(within(book).getByText("book of BBRI")).toBeTruthy());
  });
});

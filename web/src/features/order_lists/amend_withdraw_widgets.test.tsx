// @vitest-environment jsdom
// The Amend Order and Withdraw Order widgets around their tables: the order's book beside the amend
// form hands its price over, the Withdraw Order shows the book of the stock whose code is clicked,
// and both list the latest orders first.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { installPanels, panel, type PanelProps } from "../../components/widget/panel_slot";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { useFraksiStore } from "../../context/stores/fraksi_store";
import { useOrderListStore } from "./order_list_stores";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

// The market feature's book, standing in: it names its stock and hands a price over.
function Book({ stockCode, onPrice }: PanelProps["order-book"]) {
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

beforeAll(async () => {
  await Promise.all([import("./amend_order_widget"), import("./withdraw_order_widget")]);
});

beforeEach(() => {
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_order_list_stock", () => ({
    releaseDirectInfo: [broker("1", "TLKM"), broker("2", "BBCA", SECOND + 60), broker("3", "BBRI")],
  }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useOrderListStore.getState().reset();
  installPanels([panel("order-book", Book)]);
});

afterEach(() => installPanels([]));

function open(id: string, data: Record<string, unknown>) {
  useWidgetStore.setState({ widgetData: [widgetRecord(id, { label: id, width: 620, height: 523, item_data: data })] });
  renderStockCanvas();
}

const drawnIds = (table: HTMLElement, label: RegExp) =>
  [...table.querySelectorAll("tr[data-row-index] [aria-label]")].map((b) => b.getAttribute("aria-label")!).filter((l) => label.test(l));

describe("the Amend Order", () => {
  it("shows the chosen order's book beside the form, and a price clicked there becomes the new price", async () => {
    open("stk-amend-order", { stockCode: "TLKM", ordId: "1" });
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
    open("stk-amend-order", { stockCode: "TLKM", ordId: "1" });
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

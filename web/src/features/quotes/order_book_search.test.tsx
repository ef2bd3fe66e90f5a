// @vitest-environment jsdom
// The free-standing order book's search: the stock picked is reported with its place in the
// account's portfolio, its margin and sharia flags and its special notation (a suspension first).
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import { useStockPositionStore, type PositionRow } from "../../context/stores/stock_position_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import type { TrackedEvent } from "../../test_support/analytics_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));
const tracked = vi.hoisted(() => [] as TrackedEvent[]);
vi.mock("mixpanel-browser", async () => (await import("../../test_support/analytics_mock")).mixpanelRecorder(tracked));

const { core } = authScreenEachTest(toasts);

beforeAll(async () => {
  await import("./order_book_widget");
});

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_order_book", () => ({ curMsgInfo: [{ obSummary: { last: 500, prev: 500 } }] }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useStockInit.getState().setStockInit([
    { stockcode: "BBCA", stockname: "Bank Central Asia", notation_code: "", is_margin: 1, is_syariah: 0 },
    { stockcode: "GOTO", stockname: "GoTo", notation_code: "EL", is_margin: 0, is_syariah: 1 },
    { stockcode: "SUSP", stockname: "Suspended One", notation_code: "X", is_margin: 0, is_syariah: 0 },
    { stockcode: "TLKM", stockname: "Telkom", notation_code: "", is_margin: 0, is_syariah: 0 },
  ]);
  useSuspendStockListStore.setState({ suspendStocks: ["SUSP"] });
  useStockPositionStore.setState({ stockPosData: { [WIDGET_USER]: [{ instrCode: "BBCA", sellQty: 500, instrQty: 500 } as PositionRow] } });
});

describe("a stock picked in the order book's search", () => {
  it.each([
    ["a held margin stock without notation", "BBCA", { "Is In Portfolio": true, "Is Margin": true, "Is Sharia": false, "Has Special Notation": false }],
    ["a sharia stock with a notation", "GOTO", { "Is In Portfolio": false, "Is Margin": false, "Is Sharia": true, "Has Special Notation": true, "Special Notation Type": "Notasi_Khusus" }],
    ["a suspended stock, notation or not", "SUSP", { "Is In Portfolio": false, "Is Margin": false, "Is Sharia": false, "Has Special Notation": true, "Special Notation Type": "Suspended" }],
  ])("%s is reported with what it is", async (_name, code, properties) => {
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-order-book", { label: "Order Book", width: 380, height: 372, item_data: { stockCode: "TLKM" } })] });
    renderStockCanvas();
    const book = await screen.findByTestId("order-book");
    const box = within(book).getByRole("combobox");
    fireEvent.change(box, { target: { value: code.toLowerCase() } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(tracked.filter(([e]) => e === "order_book_stock_searched").map(([, p]) => p)).toEqual([{ "Stock Symbol": code, ...properties }]));
  });
});

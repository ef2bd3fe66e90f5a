// @vitest-environment jsdom
// The fund order lists: 20 a page with switching orders from page 1 only, a failed later page ending
// the paging, and the cancel of an order (only while in process) and of a switching pair.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { setCanvasElement, updateActiveWidget } from "../../components/widget/widget_opener";
import { menuClick } from "../../components/widget/menu_actions";
import { catalogueEntry } from "../../components/widget/catalogue";
import { userToken } from "../../context/auth/test_tokens";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { OrderListWidget } from "./fund_order_list_widgets";
import { combinedOrderRows, fundHistoryStore, loadOrderPage } from "./fund_order_lists";
import { useMutualFundHistoryStore, useMutualFundStore, type Fund } from "./fund_store";

vi.mock("sonner", () => ({ toast: { success: () => undefined, error: () => undefined } }));

const core = fakeCoreEachTest();
const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, string>);

const order = (docno: string, fields: Record<string, unknown> = {}) => ({
  docno,
  cre_dt: "2026-12-17 09:30:00",
  trx_code: "S",
  prd_code: "MM1",
  prd_name: "Money Fund",
  status: "N",
  nav: "1000.0000",
  unit_val: "0.0000",
  amount_val: "100000",
  ...fields,
});
const leg = (docno: string, trx_type: string, fields: Record<string, unknown> = {}) => ({ ...order(docno, fields), trx_code: undefined, trx_type });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  core.handle("get_user_access_token", () => userToken({ list_acc: ["0010001T", "0010001F"], user_cif: "C00010001" }));
  core.handle("pause_pin", () => null);
  useMutualFundStore.setState({ listMutualFund: [{ id: "MM1", miLogo: "", typeDesc: "MONEY MARKET" } as unknown as Fund], orderListMF: [], orderListSwitching: [[]] });
  useMutualFundHistoryStore.setState({ orderListMF: [], orderListSwitching: [[]], emptyData: { isEmptyOrder: false, isEmptyOrderSwitching: false } });
  usePinValidationStore.setState({ pinAuthenticated: true });
});
afterEach(() => cleanup());

describe("loading fund orders by page", () => {
  it("appends later pages of one-leg orders, keeps the switching orders of page 1, and stops after a failed page", async () => {
    const pages: Record<string, unknown[]> = { "1": Array.from({ length: 20 }, (_, i) => order(`A${i}`)), "2": [order("B0")] };
    core.handle("get_order_list_mf", (a) => {
      const page = (a as { page: string }).page;
      if (page === "3") throw { message: "Bad Request", status: "400", body: "{}" };
      return pages[page];
    });
    core.handle("get_order_list_swithcing_mf", (a) => [[leg(`W${(a as { page: string }).page}-R`, "R2"), leg(`W${(a as { page: string }).page}-S`, "S2")]]);
    const range = { start: new Date(2026, 9, 1), end: new Date(2026, 11, 18) };
    await loadOrderPage(fundHistoryStore, 1, range);
    expect(sent("get_order_list_mf")[0]).toEqual({ startDate: "20261001", endDate: "20261218", cif: "C00010001", clientCode: "0010001F", limit: "20", page: "1", transactionStatus: "A" });
    await loadOrderPage(fundHistoryStore, 2, range);
    const s = useMutualFundHistoryStore.getState();
    expect(s.orderListMF.map((o) => (o as { docno: string }).docno)).toEqual([...pages["1"].map((o) => (o as { docno: string }).docno), "B0"]);
    expect((s.orderListSwitching[0] as Array<{ docno: string }>).map((l) => l.docno)).toEqual(["W1-R", "W1-S"]);
    expect(s.emptyData.isEmptyOrderSwitching).toBe(true);
    // A short page already tells there is no more; a failed one does too.
    expect(s.emptyData.isEmptyOrder).toBe(true);
    useMutualFundHistoryStore.setState({ emptyData: { isEmptyOrder: false, isEmptyOrderSwitching: true } });
    await loadOrderPage(fundHistoryStore, 3, range);
    expect(useMutualFundHistoryStore.getState().emptyData.isEmptyOrder).toBe(true);
    expect(useMutualFundHistoryStore.getState().orderListMF).toHaveLength(21);
  });

  it("joins the catalogue's logo and type and shows codes and statuses as texts, newest first", () => {
    const rows = combinedOrderRows(
      [order("A1", { cre_dt: "16-12-2026 10:00:00", status: "Y" }), order("A2", { trx_code: "R", prd_code: "XX" })],
      [[leg("W1", "R2", { status: "C" }), leg("W2", "S2", { cre_dt: "2026-12-17 11:00:00" })]],
      [{ id: "MM1", miLogo: "logo.png", typeDesc: "MONEY MARKET" } as unknown as Fund],
    );
    expect(rows.map((r) => [r.docno, r.type, r.statusText, r.typeDesc])).toEqual([
      ["W2", "Subscribe Switching", "On Process", "MONEY MARKET"],
      ["A2", "Redeem", "On Process", ""],
      ["W1", "Redeem Switching", "Cancelled", "MONEY MARKET"],
      ["A1", "Subscribe", "Approved", "MONEY MARKET"],
    ]);
  });
});

describe("the order list", () => {
  const rowOf = (docno: string) => screen.getByText(docno).closest("tr") as HTMLElement;

  it("reads today's orders again when the open list is chosen again after a read that failed while the broker was away", async () => {
    let brokerAway = true;
    core.handle("get_order_list_mf", () => {
      if (brokerAway) throw { message: "Something went wrong handling this request", status: 0 };
      return [order("A1")];
    });
    core.handle("get_order_list_swithcing_mf", () => [[]]);
    useAccountStore.setState({ widgetUserId: WIDGET_USER });
    useWidgetStore.setState({ widgetData: [] });
    const canvas = document.createElement("div");
    setCanvasElement(() => canvas);
    updateActiveWidget({ id: "mtl-order-list", origin: "menu" });
    const record = useWidgetStore.getState().widgetData.find((w) => w.id === "mtl-order-list");
    expect(record).toBeDefined();
    render(<OrderListWidget record={record!} />);
    await screen.findByText("No Transaction List");

    brokerAway = false;
    menuClick(catalogueEntry("mtl-order-list")!, { windowId: record!.window_id, widgetUserId: WIDGET_USER, open: updateActiveWidget });
    await screen.findByText("A1");
    expect(useWidgetStore.getState().widgetData.filter((w) => w.id === "mtl-order-list")).toHaveLength(1);
  });

  it("cancels only orders in process, and a switching leg as its pair", async () => {
    core.handle("get_order_list_mf", () => [order("A1"), order("A2", { status: "Y" }), order("A3", { status: "C" })]);
    core.handle("get_order_list_swithcing_mf", () => [[leg("W-S", "S2"), leg("W-R", "R2")]]);
    core.handle("post_cancel_order_mf", () => ({ status: "00", msg: "ok" }));
    core.handle("post_cancel_order_switching_mf", () => ({ status: "00", msg: "ok" }));
    render(<OrderListWidget record={widgetRecord("mtl-order-list", { width: 985, height: 354 })} />);
    await screen.findByText("A1");
    const cancelOf = (docno: string) => within(rowOf(docno)).getByTitle("Cancel Order") as HTMLButtonElement;
    expect([cancelOf("A1").disabled, cancelOf("A2").disabled, cancelOf("A3").disabled]).toEqual([false, true, true]);

    fireEvent.click(cancelOf("W-S"));
    fireEvent.click(await screen.findByRole("button", { name: "Yes" }));
    await waitFor(() => expect(sent("post_cancel_order_switching_mf")).toHaveLength(1));
    expect(sent("post_cancel_order_switching_mf")[0]).toEqual({ docNoIn: "W-S", docNoOut: "W-R", cif: "C00010001", invNo: "0010001F" });

    fireEvent.click(cancelOf("A1"));
    fireEvent.click(await screen.findByRole("button", { name: "No" }));
    fireEvent.click(cancelOf("A1"));
    fireEvent.click(await screen.findByRole("button", { name: "Yes" }));
    await waitFor(() => expect(sent("post_cancel_order_mf")).toHaveLength(1));
    expect(sent("post_cancel_order_mf")[0]).toEqual({ docNo: "A1", cif: "C00010001", invNo: "0010001F" });
    // The list is read again after each cancel.
    await waitFor(() => expect(sent("get_order_list_mf").length).toBeGreaterThanOrEqual(3));
  });
});

// @vitest-environment jsdom
// The order lists under the layout's reactions: an order that rests and fills later shows its fill
// in an open Order List from the account's streams alone; each stream and order event reloads
// what it should, for the account; the three streams are subscribed in order, stop at a failure
// and end with the account; and a split order's update reaches the split list.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useAuthStore } from "../../context/auth/auth_store";
import { userToken } from "../../context/auth/test_tokens";
import { ACCOUNT_STREAMS, useLayoutReactions } from "../../context/stores/reactions";
import { REFRESH_POSITION_DELAY_MS } from "../../context/stores/stock_position_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { useOrderListSmartStore, useOrderListStore } from "./order_list_stores";
import { splitUpdate } from "./reactions";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

const MARGIN = "0012345M";
const OTHER = "0099999T";
const SECOND = 1_765_950_000;

let status = "O";
let failing: string | null = null;
let subscribed: string[] = [];
let unsubscribed: string[] = [];

const order = () => ({
  ordId: "SB-1",
  exchordid: "X1",
  stockcode: "TLKM",
  buySell: "B",
  ostatus: status,
  ordPrice: 9_000,
  ordQty: 100,
  matchQty: status === "M" ? 100 : 0,
  avgPrice: status === "M" ? 9_000 : 0,
  relTime: SECOND,
  clOrdreff: "R1",
});

beforeAll(async () => {
  await import("./order_list_widget");
});

beforeEach(() => {
  status = "O";
  failing = null;
  subscribed = [];
  unsubscribed = [];
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER, MARGIN, "0012345F"] }));
  useAuthStore.setState({ userAccessToken: userToken({ list_acc: [WIDGET_USER, MARGIN, "0012345F"], preferred_username: "budi" }) });
  core.handle("get_order_list_stock_paging", (a) => ({ releaseDirectInfo: (a as { page: number }).page === 1 ? [order()] : [] }));
  core.handle("get_advanced_order_list_stock", () => ({ advancedOrderInfo: [] }));
  core.handle("get_account_cash_position", () => ({ Json: null }));
  core.handle("get_stock_portfolio_asset_allocation", () => ({ Json: null }));
  core.handle("get_formatted_all_acc_stock_pos", () => []);
  core.handle("post_portofolio_settlement_schedule", () => ({ Json: { settlement: [] } }));
  core.handle("get_price_alert_list", () => []);
  for (const command of ACCOUNT_STREAMS) {
    core.handle(command, (a) => {
      if (command === failing) return Promise.reject("Not connected");
      const name = `${command}-${(a as { currentUserId: string }).currentUserId}`;
      subscribed.push(name);
      return name;
    });
  }
  core.handle("nats_unsubscribe", (a) => {
    unsubscribed.push((a as { listenerName: string }).listenerName);
    return null;
  });
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useOrderListStore.getState().reset();
  useOrderListSmartStore.setState({ rows: [] });
});

function Layout() {
  useLayoutReactions(useAccountStore((s) => s.currentUserId));
  return null;
}

async function layoutStands() {
  const view = render(<Layout />);
  await waitFor(() => expect(subscribed).toHaveLength(3));
  return view;
}

const RELOADS = new Set([
  "get_order_list_stock_paging",
  "get_advanced_order_list_stock",
  "get_account_cash_position",
  "get_stock_portfolio_asset_allocation",
  "get_formatted_all_acc_stock_pos",
  "post_portofolio_settlement_schedule",
]);

/** The reloads asked since `from`, each with its account, sorted. */
const askedSince = (from: number) =>
  core.calls
    .slice(from)
    .filter((c) => RELOADS.has(c.cmd))
    .map((c) => `${c.cmd} ${String((c.args as { clientCode?: string; accno?: string } | undefined)?.clientCode ?? (c.args as { accno?: string } | undefined)?.accno ?? "")}`.trim())
    .sort();

const emitted = (from: number, event: string) =>
  core.calls.slice(from).filter((c) => c.cmd === "plugin:event|emit" && (c.args as { event: string }).event === event).length;

describe("an order that rests and fills later", () => {
  it("moves to Matched in the open Order List on the account's stream, with nothing pressed", async () => {
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-order-list", { label: "Order List", width: 705, height: 354 })] });
    renderStockCanvas();
    const table = await screen.findByTestId("basic-orders");
    await layoutStands();
    const row = () => within(table).getByLabelText("Select SB-1").closest("tr")!;
    await waitFor(() => expect(row().textContent).toContain("Open"));

    // The market crosses it: the broker fills it and tells the account's streams.
    status = "M";
    await act(async () => {
      core.emitNative(`subscribe_trade-${WIDGET_USER}`, JSON.stringify({ type: "trade", order_id: "SB-1" }));
      core.emitNative(`subscribe_position-${WIDGET_USER}`, JSON.stringify({ type: "position", order_id: "SB-1" }));
    });
    await waitFor(() => expect(row().textContent).toContain("Matched"), { timeout: 2_000 });
  });
});

describe("what each stream and event reloads", () => {
  const lists = [`get_advanced_order_list_stock ${WIDGET_USER}`, `get_order_list_stock_paging ${WIDGET_USER}`];
  const cash = [`get_account_cash_position ${MARGIN}`, `get_account_cash_position ${WIDGET_USER}`];
  const positions = [
    `get_formatted_all_acc_stock_pos ${MARGIN}`,
    `get_formatted_all_acc_stock_pos ${WIDGET_USER}`,
    `get_stock_portfolio_asset_allocation ${MARGIN}`,
    `get_stock_portfolio_asset_allocation ${WIDGET_USER}`,
  ];
  it.each([
    { name: "a position message", stream: "subscribe_position", asked: [...lists, ...cash, ...positions], fast: 1 },
    { name: "a trade message", stream: "subscribe_trade", asked: [`get_order_list_stock_paging ${WIDGET_USER}`, `post_portofolio_settlement_schedule ${WIDGET_USER}`], fast: 0 },
    { name: "RefreshOrderList", event: "RefreshOrderList", asked: lists, fast: 0 },
    { name: "RefreshStockPos", event: "RefreshStockPos", asked: positions, fast: 0 },
    { name: "RefreshCashPos", event: "RefreshCashPos", asked: cash, fast: 0 },
    { name: "PostMFTransaction", event: "PostMFTransaction", asked: cash, fast: 0 },
  ])("$name", async ({ stream, event, asked, fast }) => {
    await layoutStands();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    const from = core.calls.length;
    await act(async () => core.emitNative(stream ? `${stream}-${WIDGET_USER}` : event!, stream ? "{}" : null));
    await waitFor(() => expect(askedSince(from)).toEqual(asked.sort()));
    expect(emitted(from, "RefreshOrderListFast")).toBe(fast);
  });

  it("RefreshPosition reloads once, 5 s after the last of a burst, for the account current then; a fill in between cancels it", async () => {
    await layoutStands();
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let from = core.calls.length;
    await act(async () => {
      core.emitNative("RefreshPosition");
      await vi.advanceTimersByTimeAsync(1_000);
      core.emitNative("RefreshPosition");
      await vi.advanceTimersByTimeAsync(REFRESH_POSITION_DELAY_MS - 1);
    });
    expect(askedSince(from)).toEqual([]);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    const once = askedSince(from);
    expect(once.filter((c) => c.startsWith("get_order_list_stock_paging"))).toEqual([`get_order_list_stock_paging ${WIDGET_USER}`]);
    expect(once.filter((c) => c.startsWith("get_advanced_order_list_stock"))).toHaveLength(1);
    expect(once.filter((c) => c.startsWith("get_account_cash_position"))).toHaveLength(2);
    expect(emitted(from, "RefreshOrderListFast")).toBe(1);

    // A position message within the 5 s: its reload stands for the delayed one.
    await act(async () => {
      core.emitNative("RefreshPosition");
      await vi.advanceTimersByTimeAsync(1_000);
    });
    from = core.calls.length;
    await act(async () => core.emitNative(`subscribe_position-${WIDGET_USER}`, "{}"));
    for (let i = 0; i < 50 && emitted(from, "RefreshOrderListFast") === 0; i++) await act(async () => vi.advanceTimersByTimeAsync(20));
    expect(emitted(from, "RefreshOrderListFast")).toBe(1);
    from = core.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(REFRESH_POSITION_DELAY_MS));
    expect(askedSince(from)).toEqual([]);
  });
});

describe("the account streams", () => {
  it("are subscribed in order for the current account, and those of an account left end with it", async () => {
    await layoutStands();
    expect(subscribed).toEqual(ACCOUNT_STREAMS.map((c) => `${c}-${WIDGET_USER}`));
    subscribed = [];
    act(() => useAccountStore.setState({ currentUserId: OTHER }));
    await waitFor(() => expect(subscribed).toEqual(ACCOUNT_STREAMS.map((c) => `${c}-${OTHER}`)));
    await waitFor(() => expect(unsubscribed.sort()).toEqual(ACCOUNT_STREAMS.map((c) => `${c}-${WIDGET_USER}`).sort()));
  });

  it("stop at a failed subscription: the ones after it are not tried", async () => {
    failing = "subscribe_trade";
    render(<Layout />);
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("[stream] subscribe_trade", "Not connected"));
    expect(subscribed).toEqual([`subscribe_position-${WIDGET_USER}`]);
    expect(core.calls.filter((c) => c.cmd === "subscribe_split_smart")).toHaveLength(0);
  });

  it("end when the layout closes", async () => {
    const view = await layoutStands();
    view.unmount();
    await waitFor(() => expect(unsubscribed.sort()).toEqual(ACCOUNT_STREAMS.map((c) => `${c}-${WIDGET_USER}`).sort()));
  });
});

describe("a split order's update", () => {
  const row = (orderno: string) => ({ orderno, done: 0, doneshares: 0, volume: 10 }) as never;

  it.each([
    { name: "its JSON text, as the core forwards an update it could not decode", message: JSON.stringify({ orderId: "S2", sendVolume: 4 }) },
    { name: "the core's decoded object", message: { order_id: "S2", send_volume: 4, status: "3", type: "split" } },
  ])("reaches the split list: $name", async ({ message }) => {
    useOrderListSmartStore.setState({ rows: [row("S1"), row("S2")] });
    await layoutStands();
    await act(async () => core.emitNative(`subscribe_split_smart-${WIDGET_USER}`, message));
    await waitFor(() => expect(useOrderListSmartStore.getState().rows[1]).toMatchObject({ orderno: "S2", done: 4, doneshares: 400 }));
    expect(useOrderListSmartStore.getState().rows[0]).toMatchObject({ done: 0 });
  });

  it.each([
    { message: "not json", update: null },
    { message: JSON.stringify({ orderId: "S2" }), update: null },
    { message: 7, update: null },
    { message: { order_id: 12, send_volume: "3" }, update: { orderId: "12", sendVolume: 3 } },
  ])("reads $message as $update", ({ message, update }) => {
    expect(splitUpdate(message)).toEqual(update);
  });
});

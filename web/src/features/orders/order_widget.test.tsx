// @vitest-environment jsdom
// The Buy and Sell Order widgets around their form: the book beside it and the bottom tabs draw
// the panels other features bring (here the test's own), a row of the book or the portfolio fills
// the form, and the widget's analytics name the tab and the stock chosen.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { installProvided, provide, type SlotProps } from "../../components/widget/slot";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useAuthStore } from "../../context/auth/auth_store";
import { useCashPositionStore, useTradingAccountsCash } from "../../context/stores/cash_position_store";
import { installLayoutReactions, useLayoutReactions } from "../../context/stores/reactions";
import { accountFiguresReactions, useStockPositionStore, type PositionRow } from "../../context/stores/stock_position_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import type { TrackedEvent } from "../../test_support/analytics_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { BALANCE_TIPS, bottomTabs } from "./order_bottom_tabs";
import { formKey, useOrderFormStockStore } from "./order_form_store";
import { applyChange } from "./order_rules";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));
const tracked = vi.hoisted(() => [] as TrackedEvent[]);
vi.mock("mixpanel-browser", async () => (await import("../../test_support/analytics_mock")).mixpanelRecorder(tracked));

const { core } = authScreenEachTest(toasts);

// Panels standing in for the other features': each shows what it was given and hands back a value.
function Book({ stockCode, widgetId, onPrice }: SlotProps["order-book"]) {
  return (
    <button type="button" onClick={() => onPrice?.(4_520)}>
      book of {stockCode || "nothing"} for {widgetId}
    </button>
  );
}
function Portfolio({ accountCode, onStock }: SlotProps["portfolio-list"]) {
  return (
    <button type="button" onClick={() => onStock?.("BBRI", 4_100)}>
      portfolio of {accountCode}
      {onStock ? " (clickable)" : ""}
    </button>
  );
}
const OrderTable = ({ accountCode, kind }: SlotProps["order-table"]) => (
  <p>
    {kind} orders of {accountCode}
  </p>
);

const held = (instrCode: string, sellQty: number) => ({ instrCode, sellQty, instrQty: sellQty }) as PositionRow;

const trackedNamed = (name: string) => tracked.filter(([event]) => event === name).map(([, props]) => props);

async function open(kind: "stk-buy-order" | "stk-sell-order", stockCode: string) {
  useWidgetStore.setState({ widgetData: [widgetRecord(kind, { label: kind, width: 620, height: 600, item_data: { stockCode } })] });
  renderStockCanvas();
  return screen.findByTestId(`${kind === "stk-buy-order" ? "buy" : "sell"}-order-widget`);
}

// The widgets' modules (and the first book panel) load once, before any wait of a test counts.
beforeAll(async () => {
  await Promise.all([import("./buy_order_widget"), import("./sell_order_widget")]);
});

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_account_cash_position", () => ({
    AccCashPos: { accCashPosInfo: [{ accno: WIDGET_USER, cashBalance: 10_000_000, cashonhand: 7_500_000, tradingLimit: 20_000_000 }] },
  }));
  core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 15_000_000 }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  usePinValidationStore.setState({ pinAuthenticated: true });
  useCashPositionStore.setState({ cashPosData: {} });
  useStockPositionStore.setState({ stockPosData: { [WIDGET_USER]: [held("BBCA", 1_250), held("TLKM", 0)] } });
  useOrderFormStockStore.getState().resetForm("buy");
  useOrderFormStockStore.getState().resetForm("sell");
  installProvided([provide("order-book", Book), provide("portfolio-list", Portfolio), provide("order-table", OrderTable)]);
});

afterEach(() => installProvided([]));

describe("the bottom tabs", () => {
  it("carry the ids and labels of each side, the first selected", () => {
    expect(bottomTabs("buy").map((t) => [t.id, t.label])).toEqual([
      ["buy-balance", "Balance"],
      ["buy-portfolio", "Portfolio"],
      ["buy-trade-done", "Trade Done"],
      ["buy-basic", "Basic"],
      ["buy-advanced", "Advanced"],
      ["buy-market", "Market"],
    ]);
    expect(bottomTabs("sell").map((t) => [t.id, t.label])).toEqual([
      ["sell-position", "Position"],
      ["sell-portfolio", "Portfolio"],
      ["sell-trade-done", "Trade Done"],
      ["sell-basic", "Basic"],
      ["sell-advanced", "Advanced"],
      ["sell-market", "Market"],
    ]);
  });

  it("draw each tab's panel, say so for a panel no module brings, and report each switch once", async () => {
    const widget = await open("stk-sell-order", "BBCA");
    const strip = within(screen.getByTestId("sell-bottom-tabs"));
    expect(strip.getByRole("tab", { name: "Position" }).getAttribute("aria-selected")).toBe("true");
    expect(strip.getByTestId("sell-position")).toBeTruthy();

    fireEvent.click(strip.getByRole("tab", { name: "Trade Done" }));
    expect(strip.getByText("The trade done of a stock is not available in this version")).toBeTruthy();
    for (const [label, text] of [
      ["Basic", `basic orders of ${WIDGET_USER}`],
      ["Advanced", `advanced orders of ${WIDGET_USER}`],
      ["Market", `market orders of ${WIDGET_USER}`],
    ]) {
      fireEvent.click(strip.getByRole("tab", { name: label }));
      expect(await strip.findByText(text)).toBeTruthy();
    }
    // The selected tab again is no switch.
    fireEvent.click(strip.getByRole("tab", { name: "Market" }));
    fireEvent.click(strip.getByRole("tab", { name: "Position" }));
    expect(trackedNamed("sell_order_bottom_tab_switched").map((p) => p.Tab)).toEqual(["Trade_Done", "Basic", "Advanced", "Market", "Position"]);
    expect(trackedNamed("buy_order_bottom_tab_switched")).toEqual([]);
    expect(within(widget).getByTestId("sell-bottom-tabs")).toBeTruthy();
  });

  it("fill the sell form from a portfolio row; the buy form's portfolio is only shown", async () => {
    await open("stk-sell-order", "BBCA");
    const strip = within(screen.getByTestId("sell-bottom-tabs"));
    fireEvent.click(strip.getByRole("tab", { name: "Portfolio" }));
    fireEvent.click(await strip.findByText(`portfolio of ${WIDGET_USER} (clickable)`));
    await waitFor(() => expect(useOrderFormStockStore.getState()[formKey("sell")]).toMatchObject({ stockCode: "BBRI", ordPrice: 4_100, ordQty: 0 }));
  });

  it("show the balance with a tooltip of its own on each header, the buying power of the chosen stock", async () => {
    await open("stk-buy-order", "BBCA");
    await waitFor(() => expect(screen.getByTestId("balance-buying-power").textContent).toBe("15.000.000"));
    expect(screen.getByTestId("balance-cash").textContent).toBe("10.000.000");
    for (const [title, lines] of Object.entries(BALANCE_TIPS)) {
      act(() => screen.getByLabelText(`About ${title}`).focus());
      const tip = await screen.findByRole("tooltip");
      expect(tip.textContent).toBe(title + lines.join(""));
      act(() => screen.getByLabelText(`About ${title}`).blur());
      await waitFor(() => expect(screen.queryByRole("tooltip")).toBeNull());
    }
    const strip = within(screen.getByTestId("buy-bottom-tabs"));
    fireEvent.click(strip.getByRole("tab", { name: "Portfolio" }));
    expect(await strip.findByText(`portfolio of ${WIDGET_USER}`)).toBeTruthy();
  });
});

describe("the balance after the cash changed", () => {
  it.each([
    ["a refresh of the cash (RefreshCashPos)", () => core.emitNative("RefreshCashPos")],
    ["the account's position stream (an amend or fill)", () => core.emitNative("position-stream", { ordId: "SB-1" })],
  ])("%s reads every figure again, the stock's buying power with the cash", async (_name, event) => {
    core.handle("subscribe_position", () => "position-stream");
    core.handle("nats_unsubscribe", () => null);
    installLayoutReactions([accountFiguresReactions]);
    useAuthStore.setState({ userAccessToken: userToken({ list_acc: [WIDGET_USER] }) });
    await open("stk-buy-order", "BBCA");
    render(<LayoutCash />);
    await waitFor(() => expect(screen.getByTestId("balance-buying-power").textContent).toBe("15.000.000"));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_position")).toBe(true));
    core.handle("get_account_cash_position", () => ({
      AccCashPos: { accCashPosInfo: [{ accno: WIDGET_USER, cashBalance: 9_000_000, cashonhand: 7_500_000, tradingLimit: 18_000_000 }] },
    }));
    core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 13_500_000 }));
    await act(async () => event());
    await waitFor(() => expect(screen.getByTestId("balance-cash").textContent).toBe("9.000.000"));
    await waitFor(() => expect(screen.getByTestId("balance-buying-power").textContent).toBe("13.500.000"));
  });
});

// The layout's part that keeps the trading accounts' cash fresh: its first load and the reactions
// that read it again.
function LayoutCash() {
  useTradingAccountsCash();
  useLayoutReactions(WIDGET_USER);
  return null;
}

describe("the book beside the form", () => {
  it.each([
    ["buy", "stk-buy-order"],
    ["sell", "stk-sell-order"],
  ] as const)("of the %s form is the panel under the widget's id; a price clicked there fills the form", async (side, kind) => {
    await open(kind, "BBCA");
    fireEvent.click(await screen.findByText(`book of BBCA for ${kind}`));
    await waitFor(() => expect(useOrderFormStockStore.getState()[formKey(side)].ordPrice).toBe(4_520));
  });

  it("stands with its reason when no module brings it", async () => {
    installProvided([]);
    await open("stk-buy-order", "BBCA");
    expect(await screen.findByText("The order book is not available in this version")).toBeTruthy();
    fireEvent.click(within(screen.getByTestId("buy-bottom-tabs")).getByRole("tab", { name: "Portfolio" }));
    expect(screen.getByText("The portfolio list is not available in this version")).toBeTruthy();
  });
});

describe("the stock chosen in the sell form", () => {
  it.each([
    ["a stock held", "BBCA", true, 12],
    ["a stock held with nothing to sell", "TLKM", true, 0],
    ["a stock not held", "ASII", false, 0],
  ])("%s is reported with its place in the portfolio and the lots to sell", async (_name, stockCode, inPortfolio, lots) => {
    await open("stk-sell-order", stockCode);
    await waitFor(() => expect(trackedNamed("sell_order_stock_searched")).toEqual([{ "Stock Symbol": stockCode, "Is In Portfolio": inPortfolio, "Available Lot": lots }]));
    expect(trackedNamed("buy_order_stock_searched")).toEqual([]);
  });
});

describe("the sell form's lots", () => {
  it.each([
    ["within the shares held", "BBCA", 12, false],
    ["above the shares held", "BBCA", 13, true],
    ["of a stock held with none to sell", "TLKM", 1, true],
    ["of a stock not held", "ASII", 1, true],
  ])("%s: the check reads the account's position as the layout holds it", async (_name, stockCode, lots, over) => {
    const widget = await open("stk-sell-order", stockCode);
    const form = useOrderFormStockStore.getState();
    act(() => form.setForm("sell", applyChange("sell", form[formKey("sell")], { ordPrice: 4_520, ordQty: lots })));
    const submit = within(widget).getByRole("button", { name: "Submit Sell" }) as HTMLButtonElement;
    await waitFor(() => expect(submit.disabled).toBe(over));
    expect(within(widget).queryByText("Melebihi lot yang tersedia") !== null).toBe(over);
  });
});

/** The buy form of BBCA at 4,520 for these lots, submitted: its confirmation open. */
async function confirmBuy(lots: number) {
  const widget = await open("stk-buy-order", "BBCA");
  const form = useOrderFormStockStore.getState();
  act(() => form.setForm("buy", applyChange("buy", form[formKey("buy")], { ordPrice: 4_520, ordQty: lots })));
  const submit = within(widget).getByRole("button", { name: "Submit Buy" });
  await waitFor(() => expect((submit as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(submit);
  return { widget, dialog: await screen.findByTestId("order-confirmation-buy") };
}

describe("the confirmation closed", () => {
  const sentFocus = (cmd: string) =>
    core.calls.filter((c) => c.cmd === cmd && (c.args as { event?: string }).event === "focusInputStockCodeBuy").map((c) => c.args);

  it.each([
    ["by Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["by Escape", () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" })],
  ])("%s hands the focus back to this window's stock box only", async (_how, close) => {
    const { widget, dialog } = await confirmBuy(1);
    // The keys go where the focus is: the dialog's send button once it has drawn.
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    close();
    await waitFor(() => expect(screen.queryByTestId("order-confirmation-buy")).toBeNull());
    // Another window's form (and a confirmation open there) keeps its focus.
    await waitFor(() => expect(sentFocus("plugin:event|emit_to")).toEqual([{ label: "main", event: "focusInputStockCodeBuy" }]));
    expect(sentFocus("plugin:event|emit")).toEqual([]);
    await waitFor(() => expect(within(widget).getByRole("combobox")).toBe(document.activeElement));
  });
});

describe("the order sent from the confirmation", () => {
  const failed = (message: string) => () => Promise.reject({ message });
  it.each([
    { name: "taken", answer: () => ({ status: 0, message: "ok" }), toast: ["success", "Cool, your order is being processed"], lots: 0 },
    { name: "refused by the broker", answer: () => ({ status: -1, data: { rejectReason: "Insufficient cash" } }), toast: ["error", "Insufficient cash"], lots: 0 },
    { name: "timed out", answer: failed("The request timed out. Please try again."), toast: ["error", "The request timed out. Please try again."], lots: 3 },
    { name: "dropped on its way back", answer: failed("Something went wrong handling this request"), toast: ["error", "Something went wrong handling this request"], lots: 3 },
  ])("$name: says so, closes the dialog, leaves lots $lots and reads the order list again", async ({ answer, toast, lots }) => {
    core.handle("get_db_url", () => "sqlite:kovraplus.db");
    core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
    core.handle("plugin:sql|select", () => [{ lot_size: 100 }]);
    const placed: unknown[] = [];
    core.handle("post_buy_sell_order", (a) => {
      placed.push(a);
      return answer();
    });
    const { dialog } = await confirmBuy(3);
    fireEvent.click(within(dialog).getByRole("button", { name: "buy" }));
    await waitFor(() => expect(screen.queryByTestId("order-confirmation-buy")).toBeNull());
    expect(toasts).toContainEqual([...toast, undefined]);
    const values = useOrderFormStockStore.getState()[formKey("buy")];
    expect([values.stockCode, values.ordPrice, values.ordQty]).toEqual(["BBCA", 4_520, lots]);
    expect(placed).toHaveLength(1);
    const told = core.calls.filter((c) => c.cmd === "plugin:event|emit").map((c) => (c.args as { event: string }).event);
    expect(told).toEqual(expect.arrayContaining(["RefreshPosition", "RefreshOrderList"]));
  });
});

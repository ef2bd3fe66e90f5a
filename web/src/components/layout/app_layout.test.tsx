// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ConfirmProvider } from "../common/confirm";
import { AuthProvider } from "../../context/auth/auth_provider";
import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, useLoginStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { resetAuthStores, userToken } from "../../context/auth/test_tokens";
import { useZoomLevelStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { locationProbe } from "../../test_support/location_probe";
import { planAccountSwitch, listedAccounts } from "./account_selector";
import { AppLayout, nextZoom } from "./app_layout";
import { formatBytes, healthColour, healthUsage } from "./footer";
import { GREEN, RED, YELLOW } from "./footer_colours";
import { shortcutRequest } from "./layout_header";
import { percentText, portfolioSummary, type AssetPosition } from "./portfolio_summary";

const toasts = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("sonner", () => {
  const record = (kind: string) => (text: unknown) => {
    toasts.push([kind, text]);
    return 1;
  };
  return {
    toast: Object.assign(record("message"), {
      error: record("error"),
      success: record("success"),
      loading: record("loading"),
      info: record("info"),
      dismiss: () => undefined,
    }),
    Toaster: () => null,
  };
});

const core = fakeCoreEachTest();

beforeEach(async () => {
  localStorage.clear();
  toasts.length = 0;
  await resetAuthStores();
  useWidgetStore.setState({ widgetData: [] });
  useWorkspaceStore.setState({ workspaceData: [], templateWorkspaceData: [], disableNavigating: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const account = (currentUserId: string, widgetUserId = currentUserId) => ({ currentUserId, widgetUserId, previousUserId: "" });

describe("account switching", () => {
  it.each([
    ["one T and one M: the M account shows the T account's widgets", "0012M", ["0012T", "0012M"], "ws1", { kind: "workspace", id: "ws1" }, "0012T"],
    ["several T accounts: the second shows the first's widgets", "0034T", ["0012T", "0034T"], "ws1", { kind: "workspace", id: "ws1" }, "0012T"],
    ["a single T account is its own widget account", "0012T", ["0012T", "0012F"], "", { kind: "reinit" }, "0012T"],
    ["a fund account loads the fund widgets", "0012F", ["0012T", "0012F"], "ws1", { kind: "fund" }, "0012F"],
  ])("%s", (_name, chosen, accounts, active, load, widgetUserId) => {
    const plan = planAccountSwitch(chosen, account("0099T"), accounts, active);
    expect(plan).toEqual({ load, next: { previousUserId: "0099T", currentUserId: chosen, widgetUserId } });
  });

  it("choosing the account already chosen changes nothing", () => {
    expect(planAccountSwitch("0012T", account("0012T"), ["0012T"], "ws1")).toBeNull();
  });

  it("lists regular, then margin, then fund accounts, bonds left out", () => {
    expect(listedAccounts(["1F", "1M", "1T", "1B", "2T"])).toEqual(["1T", "2T", "1M", "1F"]);
  });
});

describe("portfolio summary", () => {
  const empty: AssetPosition = {
    regularStock: 0, marginStock: 0, mfStock: 0, bondStock: 0, cashAvailableBuyOpen: 0,
    regularReturn: 0, marginReturn: 0, mfReturn: 0, bondReturn: 0,
  };

  it("shows every share as 0,00% when the total equity is 0", () => {
    expect(portfolioSummary(empty).shares.map((s) => percentText(s.value))).toEqual(["0,00%", "0,00%", "0,00%", "0,00%"]);
  });

  it("adds the classes up and gives each its return over what went in", () => {
    const s = portfolioSummary({ ...empty, regularStock: 1100, regularReturn: 100, marginStock: 900, mfStock: 0, mfReturn: 50, cashAvailableBuyOpen: 2000 });
    expect([s.totalPortfolio, s.totalEquity]).toEqual([2000, 4000]);
    expect(s.shares.map((x) => x.value)).toEqual([50, 0, 0, 50]);
    // 100 / (1100 - 100); an empty fund holding has no return whatever the return figure says.
    expect(s.classes.map((c) => percentText(c.ret * 100, true))).toEqual(["+10,00%", "0,00%", "0,00%", "0,00%"]);
  });
});

describe("footer figures", () => {
  it.each([
    [0, "0 Bytes"],
    [1023, "1023 Bytes"],
    [1536, "1.5 KB"],
    [1024 ** 3 * 7.999, "8 GB"],
    [1024 ** 2 * 1.256, "1.26 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));

  it("colours the machine's load by the larger of CPU and memory", () => {
    expect(healthColour(healthUsage({ cpu_usage: 85, memory_percentage: 0.5, used_memory: 0, total_memory: 0 }))).toBe(YELLOW);
    expect(healthColour(healthUsage({ cpu_usage: 10, memory_percentage: 0.95, used_memory: 0, total_memory: 0 }))).toBe(RED);
    expect(healthColour(79.99)).toBe(GREEN);
  });

  it("zoom keys step by 10 inside 50..150 and reset to 100", () => {
    expect([nextZoom(140, "in"), nextZoom(150, "in"), nextZoom(60, "out"), nextZoom(50, "out"), nextZoom(70, "reset")]).toEqual([
      150, 150, 50, 50, 100,
    ]);
  });

  it("the buy and sell shortcut opens a new simple order on the stock screen and the fund orders on the fund screen", () => {
    expect(shortcutRequest("/stock", "S", "abc")).toEqual({
      id: "stk-simple-order-abc",
      data: { stockCode: "", buySell: "S" },
      replace: true,
      origin: "buy-sell-shortcut-header",
    });
    expect(shortcutRequest("/mutual", "B", "x")?.id).toBe("mtl-buy-order");
    expect(shortcutRequest("/workspace", "B", "x")).toBeNull();
  });
});

// ---------------------------------------------------------------- the frame on screen

function signedIn(accounts: string[]) {
  const token = userToken({ list_acc: accounts });
  useAuthStore.setState({ appAccessToken: "app", userAccessToken: token, userRefreshToken: "refresh" });
  core.handle("get_app_access_token", () => "app");
  core.handle("get_user_access_token", () => token);
  core.handle("get_user_refresh_token", () => "refresh");
  useLoginStore.setState({ authenticated: true, username: "budi", userid: "budi" });
  useAccountStore.setState({ currentUserId: accounts[0], widgetUserId: accounts[0] });
  usePinValidationStore.setState({ mustSetNewPin: false });
  useWorkspaceStore.setState({
    workspaceData: [{ id: "ws1", workspace_name: "Default Workspace", user_id: "budi", active: true, widget_layout: [], saved: true }],
  });
  core.handle("get_account_asset_position", () => ({ AssetPosition: {} }));
  core.handle("check_nats_state", () => ({ is_connected: true, label: "Connected" }));
  core.handle("subscribe_tradingsession", () => "ts-event");
  core.handle("subscribe_halfday_notification", () => "hd-event");
  core.handle("market_status", () => ({ time: "2026-12-15 10:00:00" }));
  core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1" }));
  core.handle("readfile_json", () => "{}");
  core.handle("logout", () => null);
}

function frameAt(path: string) {
  const probe = locationProbe();
  const view = render(
    <AuthProvider>
      <ConfirmProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route element={<AppLayout />}>
            <Route path="/stock" element={<div data-testid="screen">stock</div>} />
            <Route path="/mutual" element={<div data-testid="screen">mutual</div>} />
            <Route path="/workspace" element={<div data-testid="screen">workspace</div>} />
          </Route>
        </Routes>
        <probe.Where />
      </MemoryRouter>
      </ConfirmProvider>
    </AuthProvider>,
  );
  return { ...view, seen: probe.seen };
}

describe("signed-in frame", () => {
  it.each([
    ["/stock", { stock: true, fund: false, settings: true, lock: true }],
    ["/mutual", { stock: false, fund: true, settings: true, lock: true }],
    ["/workspace", { stock: false, fund: false, settings: false, lock: false }],
  ])("on %s the header shows the menus of that screen", async (path, want) => {
    signedIn(["0012T", "0012F"]);
    frameAt(path);
    await screen.findByTestId("screen");
    const header = screen.getByTestId("layout-header");
    const has = (label: string) => [...header.querySelectorAll("button")].some((b) => b.textContent?.trim() === label);
    expect({ stock: has("Quote"), fund: has("Product"), settings: has("Settings"), lock: !!screen.queryByTestId("lock-button") }).toEqual(want);
    expect(screen.getByTestId("account-selector").textContent).toContain("0012T");
    expect(screen.getByTestId("notification-bell")).toBeTruthy();
    // The market session label follows the trading session the core reports.
    await waitFor(() => expect(screen.getByTestId("market-session").textContent).toContain("Market Open"));
  });

  it("choosing the fund account in the selector moves to the fund screen with its widgets", async () => {
    signedIn(["0012T", "0012F"]);
    core.handle("get_db_url", () => "sqlite:t.db");
    core.handle("plugin:sql|load", () => "sqlite:t.db");
    core.handle("plugin:sql|select", () => []);
    const { seen } = frameAt("/stock");
    fireEvent.click(await screen.findByTestId("account-selector"));
    fireEvent.click(screen.getByTestId("account-0012F"));
    await waitFor(() => expect(seen.path).toBe("/mutual"));
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "0012F", widgetUserId: "0012F", previousUserId: "0012T" });
    const select = core.calls.find((c) => c.cmd === "plugin:sql|select" && String((c.args as { query?: unknown }).query).includes("widgets"));
    expect(select?.args).toMatchObject({ values: ["0012"] });
  });

  it("signs out with the session-ended notice when the sign-in store says not authenticated", async () => {
    signedIn(["0012T"]);
    frameAt("/stock");
    await screen.findByTestId("screen");
    expect(core.calls.some((c) => c.cmd === "logout")).toBe(false);
    act(() => useLoginStore.getState().setAuthenticated(false));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "logout")).toBe(true));
  });

  it("the lock button locks the PIN widgets while unlocked and opens the PIN form while locked", async () => {
    signedIn(["0012T"]);
    usePinValidationStore.setState({ pinAuthenticated: true, openPinForm: false });
    frameAt("/stock");
    fireEvent.click(await screen.findByTestId("lock-button"));
    await waitFor(() => expect(usePinValidationStore.getState().pinAuthenticated).toBe(false));
    expect(screen.getByTestId("lock-button").textContent).toContain("Show");
    fireEvent.click(screen.getByTestId("lock-button"));
    expect(usePinValidationStore.getState().openPinForm).toBe(true);
  });

  it("a new account first sets its PIN in a modal over the frame; the PIN request goes once", async () => {
    signedIn(["0012T"]);
    usePinValidationStore.setState({ mustSetNewPin: true });
    core.handle("reset_pin_request", () => null);
    frameAt("/stock");
    expect((await screen.findByRole("dialog", { name: "Set New PIN" })).textContent).toContain("Verification Code");
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "reset_pin_request")).toHaveLength(1));
    act(() => usePinValidationStore.getState().setMustSetNewPin(false));
    expect(screen.queryByTestId("new-pin-modal")).toBeNull();
  });

  it("zoom keys change the zoom", async () => {
    signedIn(["0012T"]);
    useZoomLevelStore.setState({ zoomLevel: 100 });
    frameAt("/stock");
    await screen.findByTestId("screen");
    fireEvent.keyDown(document, { key: "=", code: "Equal", ctrlKey: true });
    expect(useZoomLevelStore.getState().zoomLevel).toBe(110);
    fireEvent.keyDown(document, { key: "0", code: "Digit0", ctrlKey: true });
    expect(useZoomLevelStore.getState().zoomLevel).toBe(100);
  });

  it("reconnect attempts within a second give one check, for the last attempt", async () => {
    signedIn(["0012T"]);
    let connected = false;
    core.handle("check_nats_state", () => ({ is_connected: connected, label: connected ? "Connected" : "Disconnected" }));
    frameAt("/stock");
    await screen.findByTestId("screen");
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "check_nats_state")).toHaveLength(1));
    for (const n of [1, 2, 3]) core.emitNative("reconnect_nats_callback", n);
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "check_nats_state")).toHaveLength(2), { timeout: 3000 });
    expect(toasts).toContainEqual(["loading", "Not Connected, Connecting attempt (3 / 5)"]);
    connected = true;
    core.emitNative("connection_status", true);
    await waitFor(() => expect(toasts).toContainEqual(["success", "Network Reconnected!"]));
    expect(screen.getByTestId("connected-status").textContent).toContain("Connected");
  });
});

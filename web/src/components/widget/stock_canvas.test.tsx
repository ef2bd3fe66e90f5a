// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";

import { AppServicesProvider } from "../../context/app_services";
import { useAppHotkeys } from "../../app/hotkeys";
import { track } from "../../libraries/analytics/analytics";
import { updateActiveWidget } from "./widget_opener";

import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, useLoginStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { FundCanvas, PinDialogHost, StockCanvas } from "./stock_canvas";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { scaled } from "../../test_support/wait";
import { fakeCoreEachTest } from "../../test_support/fake_core";

// Kinds with their own components load them when first drawn, which takes a while on a busy machine.
configure({ asyncUtilTimeout: scaled(15000) });

// Both wrap the real functions, so that every caller in the page is counted.
vi.mock("./widget_opener", async (original) => {
  const real = await original<typeof import("./widget_opener")>();
  return { ...real, updateActiveWidget: vi.fn(real.updateActiveWidget) };
});
vi.mock("../../libraries/analytics/analytics", async (original) => {
  const real = await original<typeof import("../../libraries/analytics/analytics")>();
  return { ...real, track: vi.fn(real.track) };
});

const core = fakeCoreEachTest();

beforeEach(() => {
  localStorage.clear();
  useLoginStore.setState({ username: "budi", userid: "budi" });
  useAccountStore.setState({ widgetUserId: "0012345T" });
  useAuthStore.setState({ userAccessToken: userToken({ list_acc: ["0012345F", "0012345T"] }) });
  useWidgetStore.setState({ widgetData: [] });
  useWorkspaceStore.setState({ workspaceData: [], templateWorkspaceData: [], disableNavigating: false });
});
afterEach(() => cleanup());

const screenOf = () => (
  <MemoryRouter initialEntries={["/stock"]}>
    <StockCanvas windowId="main" />
  </MemoryRouter>
);

describe("stock screen canvas", () => {
  // The frames come with their widgets' modules, loaded on first drawing: slow under load.
  it("draws the first workspace, and after a reload the canvas as it was left", { timeout: scaled(20000) }, async () => {
    render(screenOf());
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(4), { timeout: scaled(10000) });
    act(() => useWidgetStore.getState().removeWidget("stk-index", "main"));
    act(() => useWidgetStore.getState().updatePosition(30, 900, "stk-watchlist"));
    await waitFor(() =>
      expect(useWorkspaceStore.getState().workspaceLayout(useWorkspaceStore.getState().activeWorkspaceId())).toHaveLength(3),
    );
    cleanup();

    // A reload: the widget list is gone, the workspaces come back from local storage.
    useWidgetStore.setState({ widgetData: [] });
    const kept = JSON.parse(localStorage.getItem("workspace-data")!).state.workspaceData;
    useWorkspaceStore.setState({ workspaceData: kept });
    render(screenOf());
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(3));
    expect(screen.getByTestId("widget-stk-watchlist").style.top).toBe("900px");
    expect(screen.queryByTestId("widget-stk-index")).toBeNull();
  });

  it("the fund screen loads its widgets from the table and leaves the stock widgets of the shared list", async () => {
    useDBPoolStore.setState({ DBConnectionPool: null });
    core.handle("get_db_url", () => "sqlite:t.db");
    core.handle("plugin:sql|load", () => "sqlite:t.db");
    core.handle("plugin:sql|select", (args) => {
      expect(args).toMatchObject({ values: ["0012345"] });
      return [{ id: "mtl-portfolio|0012345F", label: "Portfolio", window_id: "main", active: "true", is_hidden: 0, position_x: "20", position_y: "30", width: "910", height: "450", z_index: 61, user_id: "0012345F", item_data: "{}" }];
    });
    useAccountStore.setState({ widgetUserId: "0012345F" });
    useWidgetStore.setState({ widgetData: [{ id: "stk-ipo", label: "e-IPO", window_id: "sub-1", position_x: 0, position_y: 0, width: 1, height: 1, z_index: 61, is_max: false, is_min: false, active: true, is_pin_required: false, is_hidden: false, user_id: "0012345T" }] });
    render(
      <MemoryRouter initialEntries={["/mutual"]}>
        <FundCanvas windowId="main" />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByTestId("widget-mtl-portfolio").style.left).toBe("20px"));
    expect(useWidgetStore.getState().widgetData.map((r) => r.id)).toEqual(["stk-ipo", "mtl-portfolio"]);
  });
});

function WindowKeys() {
  useAppHotkeys();
  return null;
}

describe("keys on the stock screen", () => {
  const KEYS: ReadonlyArray<[string, { key: string; code: string; ctrlKey?: boolean }]> = [
    ["stk-buy-order", { key: "F2", code: "F2" }],
    ["stk-sell-order", { key: "F4", code: "F4" }],
    ["stk-amend-order", { key: "a", code: "KeyA", ctrlKey: true }],
    ["stk-withdraw-order", { key: "w", code: "KeyW", ctrlKey: true }],
    ["stk-portfolio", { key: "p", code: "KeyP", ctrlKey: true }],
    ["stk-order-list", { key: "o", code: "KeyO", ctrlKey: true }],
  ];

  // The frames come with their widgets' modules, loaded on first drawing: slow under load.
  it("one press asks the opener once and records one opening", async () => {
    render(
      <AppServicesProvider value={{ getAccountList: async () => ["0012345F", "0012345T"], updateActiveWidget }}>
        {screenOf()}
        <WindowKeys />
      </AppServicesProvider>,
    );
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(4), { timeout: scaled(10000) });
    const opener = vi.mocked(updateActiveWidget);
    const recorded = vi.mocked(track);
    for (const [id, key] of KEYS) {
      opener.mockClear();
      recorded.mockClear();
      fireEvent.keyDown(document.body, key);
      // The window's binding reads the account list first: let that settle.
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(opener.mock.calls.map(([r]) => r.id), id).toEqual([id]);
      expect(recorded.mock.calls.filter(([name]) => name === id), id).toHaveLength(1);
      expect(await screen.findByTestId(`widget-${id}`)).toBeTruthy();
    }
  }, scaled(60000));
});

describe("PIN dialog", () => {
  it("shows while the store asks for it; Esc or the backdrop closes it, a click inside does not", () => {
    usePinValidationStore.getState().setOpenPinForm(false);
    render(<PinDialogHost form={() => <button type="button">inside</button>} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => usePinValidationStore.getState().setOpenPinForm(true));
    fireEvent.click(screen.getByText("inside"));
    expect(usePinValidationStore.getState().openPinForm).toBe(true);
    fireEvent.keyDown(screen.getByText("inside"), { key: "Escape" });
    expect(usePinValidationStore.getState().openPinForm).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => usePinValidationStore.getState().setOpenPinForm(true));
    fireEvent.click(screen.getByRole("dialog"));
    expect(usePinValidationStore.getState().openPinForm).toBe(false);
  });
});

// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";

import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, useLoginStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { FundCanvas, StockCanvas } from "./stock_canvas";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";

const core = fakeCoreEachTest();

beforeEach(() => {
  localStorage.clear();
  useLoginStore.setState({ username: "budi" });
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
  it("draws the first workspace, and after a reload the canvas as it was left", async () => {
    render(screenOf());
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(4), { timeout: 2000 });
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

// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import type { OpenRequest } from "./widget_opener";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { MenuMutual, MenuProfile, MenuStock } from "./menus";

const core = fakeCoreEachTest();
beforeEach(() => {
  localStorage.clear();
  useAccountStore.setState({ widgetUserId: "0012345T", currentUserId: "0012345M" });
});
afterEach(() => cleanup());

const labels = (el: HTMLElement) => [...el.querySelectorAll(":scope > .kp-menu-item, :scope > .kp-menu > .kp-menu-item")].map((b) => b.textContent);

describe("menu bars", () => {
  it("draw the stock groups, single entries as plain items, hidden entries left out", () => {
    render(<MenuStock open={() => undefined} />);
    const bar = screen.getByRole("navigation");
    expect(labels(bar)).toEqual(["Quote", "Account", "Order", "Analysis", "Calendar", "Kovra+ Ideas", "e-IPO"]);
    fireEvent.click(screen.getByText("Quote"));
    const quote = screen.getByRole("menu");
    expect(within(quote).getAllByRole("menuitem").map((b) => b.textContent)).toEqual([
      "Running Trade", "Stock Detail", "Order Book", "Top 50 Regular Stocks", "Watchlist", "Papan Khusus", "Index",
    ]);
    expect(within(quote).getByText(/Matrix Order Book/)).toBeTruthy();
    fireEvent.click(screen.getByText("Quote"));
    fireEvent.click(screen.getByText("Account"));
    expect(within(screen.getByRole("menu")).getAllByRole("menuitem").map((b) => b.textContent)).toEqual([
      "Portfolio", "RDN History", "Account Statement", "Stock Movement",
    ]);
  });

  it("draw the fund groups", () => {
    render(<MenuMutual open={() => undefined} />);
    expect(labels(screen.getByRole("navigation"))).toEqual(["Product", "Recommendation", "Account", "Order", "Investment Simulation"]);
  });

  it("settings items act for the first T account and open with replace; a fresh database turns both switches on", async () => {
    useDBPoolStore.setState({ DBConnectionPool: null });
    const session = new Map<string, string>();
    core.handle("get_db_url", () => "sqlite:t.db");
    core.handle("plugin:sql|load", () => "sqlite:t.db");
    core.handle("plugin:sql|select", (a) => {
      const name = (a as { values: string[] }).values[0];
      return session.has(name) ? [{ content: session.get(name) }] : [];
    });
    core.handle("plugin:sql|execute", (a) => {
      const [name, content] = (a as { values: string[] }).values;
      session.set(name, content);
      return [1, 0];
    });
    const opened: OpenRequest[] = [];
    render(<MenuProfile open={(r) => opened.push(r)} />);
    fireEvent.click(screen.getByText("Settings"));
    const menu = screen.getAllByRole("menu")[0];
    expect([...menu.querySelectorAll(":scope > .kp-menu-item, :scope > .kp-menu > .kp-menu-item")].map((b) => b.textContent?.replace(" ▸", ""))).toEqual([
      "Profile", "Online Cash Withdrawal", "Perangkat Terhubung", "Security", "Notification", "Help", "What's New", "Zoom (%)Reset-+",
    ]);
    fireEvent.click(within(menu).getByText(/Security/));
    expect(within(menu).getByText("Change Password")).toBeTruthy();
    expect(within(menu).getByText("Change PIN")).toBeTruthy();
    // A pointer that comes over the item opens it, and the click that follows keeps it open.
    const security = within(menu).getByText(/Security/);
    fireEvent.mouseEnter(security.parentElement!);
    fireEvent.click(security);
    expect(within(menu).getByText("Change PIN")).toBeTruthy();
    fireEvent.click(within(menu).getByText(/Notification/));
    await waitFor(() => expect([...session.entries()]).toEqual([["notification_trade_done", "1"], ["notification_stock_movement", "1"]]));
    fireEvent.click(screen.getByText(/Trade Done/));
    await waitFor(() => expect(session.get("notification_trade_done")).toBe("0"));

    fireEvent.click(screen.getByText("Help"));
    expect(opened).toEqual([{ id: "stk-help", replace: true, customUserId: "", origin: "menu" }]);
    expect(useAccountStore.getState()).toMatchObject({ previousUserId: "0012345M", isFakeUserId: false });
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAppHotkeys } from "../../app/hotkeys";
import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore } from "../../context/auth/auth_stores";
import { resetAuthStores, userToken } from "../../context/auth/test_tokens";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { useGlobalSearchStore } from "../../context/stores/global_search_store";
import { useStockInit, type StockRow } from "../../context/stores/stock_init_store";
import type { OpenRequest } from "../widget/widget_opener";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { locationProbe } from "../../test_support/location_probe";
import { SearchBox } from "./layout_header";
import { drawnRange, filterFunds, filterStocks, GlobalSearch, stocksOfTab, type SearchFund } from "./global_search";

const toasts = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("sonner", () => ({
  toast: Object.assign(() => 1, { error: (t: unknown) => toasts.push(["error", t]), success: () => 1, dismiss: () => undefined }),
  Toaster: () => null,
}));

const core = fakeCoreEachTest();

const ROWS: StockRow[] = [
  { stockcode: "BBCA", stockname: "Bank Central Asia Tbk" },
  { stockcode: "BANK", stockname: "Bank Aladin Syariah Tbk" },
  { stockcode: "BBCA-W", stockname: "Waran Bank Central Asia" },
  { stockcode: "BBRI-R", stockname: "Right Bank Rakyat" },
  { stockcode: "BBCAX", stockname: "Structured Warrant BBCA" },
  { stockcode: "TLKM", stockname: "Telkom Indonesia" },
];

beforeEach(async () => {
  localStorage.clear();
  toasts.length = 0;
  await resetAuthStores();
  useDBPoolStore.setState({ DBConnectionPool: null });
  useStockInit.setState({ allStock: [], remappedStockItem: [] });
  useGlobalSearchStore.setState({ show: false });
  core.handle("get_db_url", () => "sqlite:t.db");
  core.handle("plugin:sql|load", () => "sqlite:t.db");
  core.handle("plugin:sql|select", () => ROWS);
});
afterEach(() => cleanup());

const label = (code: string, name: string) => ({ value: code, label: `${code}: ${name}` });

describe("search rules", () => {
  it("orders matches by where the text sits in the label, so codes starting with it come before names holding it", () => {
    const items = [label("TLKM", "Telkom"), label("BBCA", "Bank Central Asia"), label("BANK", "Bank Aladin"), label("MEGA", "Bank Mega")];
    expect(filterStocks(items, "bank").map((i) => i.value)).toEqual(["BANK", "BBCA", "MEGA"]);
    expect(filterStocks(items, "")).toHaveLength(4);
  });

  it.each([
    [0, ["BBCA", "BANK", "TLKM"]],
    [2, ["BBCA-W", "BBRI-R"]],
    [3, ["BBCAX"]],
  ] as const)("tab %d lists %j", (tab, codes) => {
    expect(stocksOfTab(tab, ROWS.map((r) => ({ value: r.stockcode }))).map((s) => s.value)).toEqual(codes);
  });

  it("funds match on short name or product code", () => {
    const funds: SearchFund[] = [{ id: "MF01", shortname: "Pasar Uang" }, { id: "XB02", shortname: "Saham Plus" }];
    expect(filterFunds(funds, "xb").map((f) => f.id)).toEqual(["XB02"]);
    expect(filterFunds(funds, "uang").map((f) => f.id)).toEqual(["MF01"]);
  });

  it("draws the rows in view and eight more either side", () => {
    expect(drawnRange(0, 300, 28, 1000)).toEqual([0, 18]);
    expect(drawnRange(2800, 300, 28, 1000)).toEqual([92, 118]);
    expect(drawnRange(2800, 300, 28, 105)).toEqual([92, 105]);
  });
});

function Harness({ open, funds }: { open: (r: OpenRequest) => void; funds?: SearchFund[] }) {
  useAppHotkeys();
  return <GlobalSearch open={open} funds={funds} />;
}

function dialogAt(path: string, accounts: string[], funds?: SearchFund[]) {
  useAuthStore.setState({ userAccessToken: userToken({ list_acc: accounts }) });
  const opened: OpenRequest[] = [];
  const probe = locationProbe();
  render(
    <MemoryRouter initialEntries={[path]}>
      <Harness open={(r) => opened.push(r)} funds={funds} />
      <probe.Where />
    </MemoryRouter>,
  );
  return { opened, seen: probe.seen };
}

const rowsShown = () => screen.getAllByRole("option").map((o) => o.textContent ?? "");

describe("global search dialog", () => {
  it("opens with mod+f, finds stocks of the local list and opens the chosen one's detail", async () => {
    const { opened } = dialogAt("/stock", ["0012T"]);
    expect(screen.queryByTestId("global-search")).toBeNull();
    fireEvent.keyDown(document, { key: "f", code: "KeyF", ctrlKey: true });
    await screen.findByTestId("global-search");
    await waitFor(() => expect(rowsShown()).toHaveLength(3));
    // The master list was read without any outside value in the statement.
    const read = core.calls.find((c) => c.cmd === "plugin:sql|select");
    expect(read?.args).toMatchObject({ query: "SELECT * from all_stock", values: [] });

    const field = screen.getByLabelText("Search text");
    fireEvent.change(field, { target: { value: "bank" } });
    expect(rowsShown().map((t) => t.slice(0, 4))).toEqual(["BANK", "BBCA"]);
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "ArrowDown" }); // already the last row
    expect(screen.getAllByRole("option").map((o) => o.getAttribute("aria-selected"))).toEqual(["false", "true"]);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(opened).toEqual([
      {
        id: "stk-stock-detail",
        data: { selectedStock: expect.objectContaining({ value: "BBCA" }) },
        customUserId: "0012T",
        replace: true,
        origin: "global-search",
      },
    ]);
    expect(useGlobalSearchStore.getState().show).toBe(false);
  });

  it("Esc in the field closes it and clears the text; the header's box toggles it", async () => {
    dialogAt("/stock", ["0012T"]);
    render(<SearchBox />);
    fireEvent.click(screen.getByTestId("search-box"));
    const field = await screen.findByLabelText("Search text");
    fireEvent.change(field, { target: { value: "tlkm" } });
    fireEvent.keyDown(field, { key: "Escape", code: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("global-search")).toBeNull());
    expect(useGlobalSearchStore.getState().show).toBe(false);
    fireEvent.click(screen.getByTestId("search-box"));
    expect((await screen.findByLabelText("Search text") as HTMLInputElement).value).toBe("");
    fireEvent.mouseDown(screen.getByTestId("search-box"));
    fireEvent.click(screen.getByTestId("search-box"));
    await waitFor(() => expect(screen.queryByTestId("global-search")).toBeNull());
  });

  it("lists warrants and structured warrants on their own tabs; switching tab clears the field", async () => {
    dialogAt("/stock", ["0012T"]);
    act(() => useGlobalSearchStore.getState().setShow(true));
    await waitFor(() => expect(rowsShown()).toHaveLength(3));
    fireEvent.change(screen.getByLabelText("Search text"), { target: { value: "bbca" } });
    fireEvent.click(screen.getByRole("tab", { name: "Warrants" }));
    expect((screen.getByLabelText("Search text") as HTMLInputElement).value).toBe("");
    expect(rowsShown().map((t) => t.slice(0, 6))).toEqual(["BBCA-W", "BBRI-R"]);
    fireEvent.click(screen.getByRole("tab", { name: "Structured Warrants" }));
    expect(rowsShown().map((t) => t.slice(0, 5))).toEqual(["BBCAX"]);
  });

  it("a fund without a fund account shows the notice and stays on the stock screen", async () => {
    const { opened, seen } = dialogAt("/mutual", ["0012T"], [{ id: "MF01", shortname: "Pasar Uang" }]);
    act(() => useGlobalSearchStore.getState().setShow(true));
    await waitFor(() => expect(rowsShown()).toHaveLength(1));
    fireEvent.click(screen.getAllByRole("option")[0]);
    expect(toasts).toEqual([["error", "You don't have Mutual Fund Account!"]]);
    expect(opened).toEqual([]);
    expect(seen.path).toBe("/mutual");
    expect(useGlobalSearchStore.getState().show).toBe(false);
  });

  it("a stock chosen on the fund screen makes the first regular account current", async () => {
    useAccountStore.setState({ currentUserId: "0012F", widgetUserId: "0012F" });
    const { opened } = dialogAt("/mutual", ["0012F", "0012T"]);
    act(() => useGlobalSearchStore.getState().setShow(true));
    await waitFor(() => expect(useStockInit.getState().remappedStockItem).toHaveLength(ROWS.length));
    // The fund screen opens on the fund tab; the stock list is reached with mod+2 and mod+1.
    fireEvent.keyDown(screen.getByLabelText("Search text"), { key: "1", code: "Digit1", ctrlKey: true });
    await waitFor(() => expect(rowsShown()).toHaveLength(3));
    fireEvent.click(screen.getAllByRole("option")[0]);
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "0012T", widgetUserId: "0012T" });
    expect(opened[0]).toMatchObject({ id: "stk-stock-detail", customUserId: "0012T" });
  });
});

// @vitest-environment jsdom
// The watchlist store against a fake broker that keeps the lists as the server does: changes of a
// list's entries start from the server's list, so two windows' edits both stand.
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useStockAlertStore } from "../../context/stores/stock_alert_store";
import { createWatchlistStore } from "./watchlist_store";

const core = storeTestEachTest();
const toasts: Array<[string, unknown, unknown]> = [];
let server: Record<string, string[]>;
const envelope = (data: unknown) => ({ status: 200, message: "success", length: Array.isArray(data) ? data.length : 0, data });
const refusal = (status: number, message: string) => ({ message: "Bad request", status: String(status), body: JSON.stringify({ status, message, data: null, error: true }) });

beforeEach(() => {
  toasts.length = 0;
  for (const kind of ["success", "error", "warning"] as const) {
    vi.spyOn(toast, kind).mockImplementation((text, options) => toasts.push([kind, text, options]));
  }
  server = { "Blue Chips": ["RG.BBCA", "MF.X"], Banks: [] };
  core.handle("get_watchlist_names", () => envelope(Object.keys(server)));
  core.handle("get_stock_list_by_watchlist_name", (a) => {
    const name = (a as { watchlistName: string }).watchlistName;
    if (!server[name]) throw refusal(404, "Watchlist not found");
    return envelope(server[name]);
  });
  core.handle("update_stock_to_watchlist", (a) => {
    const { name, stockCodes } = a as { name: string; stockCodes: string[] };
    if (!server[name]) throw refusal(404, "Watchlist not found");
    server[name] = stockCodes;
    return envelope(stockCodes);
  });
  core.handle("create_new_default_watchlist", (a) => {
    const name = (a as { watchlistName: string }).watchlistName;
    if (server[name]) throw refusal(400, "Watchlist already exist");
    server[name] = [];
    return envelope(null);
  });
});

const updates = () => core.calls.filter((c) => c.cmd === "update_stock_to_watchlist").map((c) => c.args);

describe("watchlist store", () => {
  it("loads every list, keeps the selected one and its entries", async () => {
    const store = createWatchlistStore();
    await store.getState().getAllWatchlistStock();
    const s = store.getState();
    expect(s.watchlistNames).toEqual(["Blue Chips", "Banks"]);
    expect(s.allWatchlistInst).toEqual({ "Blue Chips": ["RG.BBCA", "MF.X"], Banks: [] });
    expect(s.selectedWatchlistNames).toBe("Blue Chips");
    expect(s.getWatchlistStocks()).toEqual(["BBCA"]);
    expect(s.getWatchlistMF()).toEqual(["MF.X"]);
    expect(s.loading).toBe(false);
    await vi.waitFor(() => expect(useStockAlertStore.getState().watchlist).toEqual(["BBCA"]));
  });

  it("an edit made from a stale copy keeps what another window changed meanwhile", async () => {
    const first = createWatchlistStore();
    const second = createWatchlistStore();
    await first.getState().getAllWatchlistStock();
    await second.getState().getAllWatchlistStock();
    // The first window adds, the second (its copy still without TLKM) adds and removes.
    expect(await first.getState().addStockWatchlist("tlkm", "Blue Chips")).toBe(true);
    second.setState({ allWatchlistInst: { "Blue Chips": ["RG.BBCA", "MF.X"], Banks: [] } });
    expect(await second.getState().addStockWatchlist("GOTO", "Blue Chips")).toBe(true);
    expect(server["Blue Chips"]).toEqual(["RG.BBCA", "MF.X", "RG.TLKM", "RG.GOTO"]);
    expect(await second.getState().handleRemoveStock("BBCA", "Blue Chips")).toBe(true);
    expect(server["Blue Chips"]).toEqual(["MF.X", "RG.TLKM", "RG.GOTO"]);
    expect(second.getState().watchlistInst).toEqual(["MF.X", "RG.TLKM", "RG.GOTO"]);
    expect(toasts.filter(([kind]) => kind === "success").map(([, text]) => text)).toEqual([
      "Added to watchlist",
      "Added to watchlist",
      "Removed from watchlist",
    ]);
  });

  it("sends nothing for a stock already in the list, and empties a list but its fund entries", async () => {
    const store = createWatchlistStore();
    await store.getState().getAllWatchlistStock();
    expect(await store.getState().addStockWatchlist("BBCA")).toBe(false);
    expect(toasts).toContainEqual(["warning", "Already added to watchlist", undefined]);
    expect(updates()).toEqual([]);
    expect(await store.getState().removeAllStocks("Blue Chips")).toBe(true);
    expect(server["Blue Chips"]).toEqual(["MF.X"]);
  });

  it.each([
    ["the server's message", refusal(404, "Watchlist not found"), "Watchlist not found"],
    ["an unreadable body", { message: "Bad request", status: "400", body: "<html>" }, "failed parsing server response"],
  ])("a refused change shows %s and leaves the copy as it was", async (_, error, shown) => {
    const store = createWatchlistStore();
    await store.getState().getAllWatchlistStock();
    core.handle("update_stock_to_watchlist", () => {
      throw error;
    });
    const before = store.getState().allWatchlistInst;
    expect(await store.getState().addStockWatchlist("ASII", "Blue Chips")).toBe(false);
    expect(toasts).toContainEqual(["error", shown, undefined]);
    expect(store.getState().allWatchlistInst).toEqual(before);
  });

  it("creates a list, refuses a taken name with the server's message, and empties at sign-out", async () => {
    const store = createWatchlistStore();
    expect(await store.getState().createWatchlist("Tech")).toBe(true);
    expect(store.getState().watchlistNames).toEqual(["Blue Chips", "Banks", "Tech"]);
    expect(toasts).toContainEqual(["success", "Success add new watchlist!", undefined]);
    expect(await store.getState().createWatchlist("Tech")).toBe(false);
    expect(toasts).toContainEqual(["error", "Watchlist already exist", undefined]);
    store.getState().reset();
    expect(store.getState()).toMatchObject({ watchlistNames: [], allWatchlistInst: {}, watchlistInst: [], watchlistData: [], loading: false });
  });
});

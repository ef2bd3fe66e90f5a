// @vitest-environment jsdom
// The page's one watchlist store (alone in its file: the store is shared with every other instance
// of its name) as the signed-in frame loads it, and the price-movement lists built from it and from
// the held stocks.
import { expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useStockAlertStore } from "../../context/stores/stock_alert_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { loadListsWithLayout } from "./index";
import { useWatchlistStore } from "./watchlist_store";

const core = storeTestEachTest();
const envelope = (data: unknown) => ({ status: 200, message: "success", length: Array.isArray(data) ? data.length : 0, data });

it("the signed-in frame loads the lists once, and the price-movement lists follow them and every account's held stocks", async () => {
  const server: Record<string, string[]> = { "Blue Chips": ["RG.BBCA", "MF.X"], Banks: [] };
  core.handle("get_watchlist_names", () => envelope(Object.keys(server)));
  core.handle("get_stock_list_by_watchlist_name", (a) => envelope(server[(a as { watchlistName: string }).watchlistName]));
  const allocation = (codes: string[]) => ({ StockPortfolio: { assetAllocationList: codes.map((instrCode) => ({ instrCode, avgPrice: 1, instrQty: 100, latestPrice: null })) } });
  core.handle("get_stock_portfolio_asset_allocation", (a) => allocation((a as { clientCode: string }).clientCode === "A1T" ? ["TLKM", "GOTO"] : ["GOTO", "ANTM"]));
  core.handle("get_formatted_all_acc_stock_pos", () => []);
  loadListsWithLayout()();
  await vi.waitFor(() => expect(useWatchlistStore.getState().hasFetchedWatchlistData).toBe(true));
  loadListsWithLayout()();
  expect(core.calls.filter((c) => c.cmd === "get_watchlist_names")).toHaveLength(1);
  expect(useWatchlistStore.getState().allWatchlistInst).toEqual({ "Blue Chips": ["RG.BBCA", "MF.X"], Banks: [] });

  server.Banks = ["RG.BBRI"];
  await useStockPositionStore.getState().fetchStockPos("A1T");
  await useStockPositionStore.getState().fetchStockPos("A2M");
  await vi.waitFor(() => expect(useStockAlertStore.getState().portfolio).toEqual(["ANTM", "GOTO", "TLKM"]));
  expect(useStockAlertStore.getState().watchlist).toEqual(["BBCA", "BBRI"]);
});

// @vitest-environment jsdom
// A running trade that shows a watchlist follows the list's changes made from the watchlists: its
// stream ends and starts again on the list's stocks after an add, a remove and emptying the list,
// and a change of another list leaves it alone. (The page's one watchlist store, alone in its file.)
import { act, cleanup, render } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { widgetRecord } from "../../test_support/widget_records";
import { waitFor } from "../../test_support/wait";
import LiveTradeWidget from "../../features/quotes/live_trade_widget";
import "../../features/watchlists/index";
import { useWatchlistStore } from "../../features/watchlists/watchlist_store";

const core = storeTestEachTest();
const envelope = (data: unknown) => ({ status: 200, message: "success", length: Array.isArray(data) ? data.length : 0, data });
let server: Record<string, string[]>;
let streams: number;
let ended: number;

beforeEach(() => {
  for (const kind of ["success", "error", "warning"] as const) vi.spyOn(toast, kind).mockImplementation(() => "");
  server = { "Blue Chips": ["RG.BBCA", "RG.TLKM", "MF.X"], Banks: ["RG.BBRI"] };
  streams = 0;
  ended = 0;
  core.handle("get_watchlist_names", () => envelope(Object.keys(server)));
  core.handle("get_stock_list_by_watchlist_name", (a) => envelope(server[(a as { watchlistName: string }).watchlistName]));
  core.handle("update_stock_to_watchlist", (a) => {
    const { name, stockCodes } = a as { name: string; stockCodes: string[] };
    server[name] = stockCodes;
    return envelope(stockCodes);
  });
  core.handle("set_live_trade_filter", () => null);
  core.handle("get_live_trade", () => ({ latestTradeDetail: [] }));
  core.handle("subscribe_live_trade", () => `running-trade-${++streams}`);
  core.handle("nats_unsubscribe", () => {
    ended++;
    return null;
  });
});
afterEach(cleanup);

/** The stocks the running trade was last started on, as the native filter and the history got them. */
const startedOn = () => {
  const filter = core.calls.filter((c) => c.cmd === "set_live_trade_filter").at(-1)?.args as { stocks: string[] } | undefined;
  const history = core.calls.filter((c) => c.cmd === "get_live_trade").at(-1)?.args as { stock?: string } | undefined;
  return [filter?.stocks, history?.stock];
};

it("restarts on the followed list's stocks after an add, a remove and emptying it; another list's change leaves it", async () => {
  await useWatchlistStore.getState().getAllWatchlistStock();
  const filter = { type: "watchlist", value: "BBCA|TLKM", watchlistName: "Blue Chips" };
  const record = widgetRecord("stk-live-trade", { height: 556, item_data: { filter } });
  useWidgetStore.setState({ widgetData: [record] });
  render(<LiveTradeWidget record={record} />);
  await waitFor(() => streams === 1, "the first stream");
  expect(startedOn()).toEqual([["BBCA", "TLKM"], "BBCA|TLKM"]);

  // Each change ends the stream it had and starts one on the list's stocks.
  const restartsOn = async (change: () => Promise<unknown>, stocks: string[], what: string) => {
    const before = streams;
    await act(change);
    await waitFor(() => streams === before + 1 && ended === before && JSON.stringify(startedOn()[0]) === JSON.stringify(stocks), what);
  };
  await restartsOn(() => useWatchlistStore.getState().addStockWatchlist("asii", "Blue Chips"), ["BBCA", "TLKM", "ASII"], "the restart after the add");
  expect(startedOn()[1]).toBe("BBCA|TLKM|ASII");
  // The widget keeps the list's stocks it now follows.
  expect((useWidgetStore.getState().itemData(record.id) as { filter: unknown }).filter).toEqual({ ...filter, value: "BBCA|TLKM|ASII" });

  await restartsOn(() => useWatchlistStore.getState().handleRemoveStock("BBCA", "Blue Chips"), ["TLKM", "ASII"], "the restart after the remove");

  const calls = core.calls.length;
  await act(() => useWatchlistStore.getState().addStockWatchlist("GOTO", "Banks"));
  await act(() => useWatchlistStore.getState().getAllWatchlistStock());
  expect(core.calls.slice(calls).filter((c) => c.cmd === "subscribe_live_trade")).toEqual([]);

  // Emptied, it shows no stock at all (its fund entry is no stock).
  await restartsOn(() => useWatchlistStore.getState().removeAllStocks("Blue Chips"), ["---"], "the restart after emptying the list");
  expect(server["Blue Chips"]).toEqual(["MF.X"]);
});

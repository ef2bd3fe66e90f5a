// @vitest-environment jsdom
// The watchlist widget's table: sorted by a header click, the sort saved, the column chooser of the
// expanded view, and the table events naming the columns as the analytics reports read them.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { ConfirmProvider } from "../../components/common/confirm";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { widgetRecord } from "../../test_support/widget_records";
import { waitFor } from "../../test_support/wait";
import { useWatchlistStore } from "./watchlist_store";
import WatchlistWidget from "./watchlist_widget";

const tracked = vi.hoisted(() => [] as Array<[string, unknown]>);
vi.mock("mixpanel-browser", () => ({
  default: { init: () => ({ register: () => undefined, track: (event: string, props: unknown) => tracked.push([event, props]) }) },
}));

const core = storeTestEachTest();
const envelope = (data: unknown) => ({ status: 200, message: "success", length: Array.isArray(data) ? data.length : 0, data });

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  useWatchlistStore.setState({ watchlistNames: ["Blue Chips"], allWatchlistInst: { "Blue Chips": ["RG.BBCA", "RG.TLKM"] }, selectedWatchlistNames: "Blue Chips", hasFetchedWatchlistData: true });
  const snapshot = (seccode: string, last: number) => ({ boardcode: "RG", seccode, last, change: 0, changepct: 0, prev: last, lastupdate: "" });
  core.handle("get_watchlist_withdata", () => envelope([{ stockCode: "RG.BBCA", lastPrice: snapshot("BBCA", 9000) }, { stockCode: "RG.TLKM", lastPrice: snapshot("TLKM", 3000) }]));
  core.handle("subscribe_stock_summary", (a) => (a as { listenerName: string }).listenerName);
  core.handle("unsubscribe_stock_summary", () => null);
  core.handle("get_mini_price_multi", () => ({ data: [] }));
});
afterEach(cleanup);

// The widget as the canvas draws it: with its record as the widget store holds it now.
function Drawn() {
  const record = useWidgetStore((s) => s.widgetData[0]);
  return <WatchlistWidget record={record} />;
}

it("sorts by a header click, saves it, offers the column chooser when expanded, and names the columns as the reports do", async () => {
  const record = widgetRecord("stk-watchlist-abc", { width: 1000, height: 354 });
  useWidgetStore.setState({ widgetData: [record] });
  render(
    <ConfirmProvider>
      <Drawn />
    </ConfirmProvider>,
  );
  await waitFor(() => screen.queryByRole("button", { name: "Remove TLKM" }) !== null, "the list's rows");
  fireEvent.click(screen.getByText("Last"));
  fireEvent.click(screen.getByText("%Chg"));
  fireEvent.click(screen.getByText("Prev"));
  const sorts = tracked.filter(([e]) => e === "watchlist_column_sorted").map(([, p]) => (p as Record<string, string>)["Sort Column"]);
  expect(sorts).toEqual(["Last", "Pct_Chg", "Prev"]);
  // The sort is the widget's own, saved with it; by a column that is not live the rows follow at once.
  const saved = (useWidgetStore.getState().itemData(record.id) as { sorting: Array<{ id: string }> }).sorting;
  expect(saved[0].id).toBe("prev");
  const order = () => screen.getAllByRole("button", { name: /^Remove [A-Z]{4}$/ }).map((b) => b.getAttribute("aria-label"));
  const first = order();
  fireEvent.click(screen.getByText("Prev"));
  expect(order()).toEqual([...first].reverse());
  // The expanded view's column chooser.
  fireEvent.click(screen.getByRole("button", { name: "Table View" }));
  fireEvent.click(within(screen.getByRole("dialog", { name: "Table View" })).getByLabelText("%Chg"));
  expect(tracked.filter(([e]) => e === "watchlist_table_view_column_toggled").map(([, p]) => p)).toEqual([{ Column: "Pct_Chg", Action: "Hide", "Watchlist Name": "Blue Chips" }]);
  expect(document.querySelector('th[data-column="changePercent"]')).toBeNull();
  fireEvent.click(within(screen.getByRole("dialog", { name: "Table View" })).getByRole("button", { name: "Close" }));

  fireEvent.click(screen.getByText("Compact"));
  expect(screen.queryByRole("button", { name: "Table View" })).toBeNull();
  fireEvent.click(screen.getByText("Chg (%Chg)"));
  expect(tracked.filter(([e]) => e === "watchlist_column_sorted").map(([, p]) => (p as Record<string, string>)["Sort Column"]).at(-1)).toBe("Chg_Pct_Chg");
});

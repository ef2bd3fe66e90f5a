// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { useTradeStatusStore } from "../../context/stores/trade_status_store";
import { useUiStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { setCanvasElement } from "../../components/widget/widget_opener";
import { answerStreams } from "../../test_support/stream_commands";
import DomesticTab, { EMPTY_CHART_RETRY_MS } from "./domestic_tab";
import { useIndexDomesticStore } from "./index_domestic_store";

vi.mock("../../components/chart/chart", () => ({ Chart: () => null }));

const core = storeTestEachTest();
let chartPoints: unknown[] = [];
// The store's own, before any test counts its calls.
const START_BUFFER = useIndexDomesticStore.getState().startChartBuffer;
let starts = 0;

beforeEach(async () => {
  answerStreams(core);
  chartPoints = [];
  core.handle("get_ihsg_init_data", () => ({ indiceSummary: { indiceVal: 7000, close: 6990, change: 10, chgPercent: 0.14 } }));
  core.handle("get_index_domestic_quote", (a) => ({ data: { indices: (a as { code: string }).code.toUpperCase(), last: 900, prev: 890 } }));
  core.handle("get_last_date_market_info", () => ({ data: "15-12-2026" }));
  core.handle("get_index_chart_data", () => chartPoints);
  useAccountStore.setState({ widgetUserId: "0012345T" });
  useWidgetStore.setState({ widgetData: [] });
  useUiStore.setState({ activeTab: { stock: "", mutual: "" } });
  await useIndexDomesticStore.getState().clearIndexDomestic();
});
afterEach(() => {
  cleanup();
  useIndexDomesticStore.setState({ startChartBuffer: START_BUFFER });
});

const chartAsks = () => core.calls.filter((c) => c.cmd === "get_index_chart_data").length;
const setState = (state: string) => act(() => useTradeStatusStore.getState().setTradeStatus({ state }));

async function mount(state: string) {
  useTradeStatusStore.getState().setTradeStatus({ state });
  starts = 0;
  useIndexDomesticStore.setState({
    startChartBuffer: () => {
      starts += 1;
      START_BUFFER();
    },
  });
  render(<DomesticTab widgetId="stk-index" />);
  await screen.findByText("KOMPAS100");
  await waitFor(() => expect(chartAsks()).toBe(1));
}

describe("the domestic tab's live chart", () => {
  it.each([
    ["during the second session", "OPEN_SESSION_2", 1],
    ["before the opening", "PRE_OPENING", 1],
    ["in the break", "BREAK", 0],
    ["after the close", "CLOSED", 0],
  ])("on the day's chart %s (%s) the live candle starts %s times", async (_name, state, want) => {
    await mount(state);
    expect(starts).toBe(want);
  });

  it("switching from 1W to 1D in the second session starts the live candle, and asks the chart once", async () => {
    await mount("OPEN_SESSION_2");
    fireEvent.click(screen.getByRole("button", { name: "1W" }));
    await waitFor(() => expect(chartAsks()).toBe(2));
    starts = 0;
    fireEvent.click(screen.getByRole("button", { name: "1D" }));
    await waitFor(() => expect(chartAsks()).toBe(3));
    expect(starts).toBe(1);
  });

  it("the first session opening on an empty chart asks it again after the pause, then starts the candle", async () => {
    await mount("CLOSED");
    vi.useFakeTimers({ toFake: ["setTimeout"], shouldAdvanceTime: true });
    setState("OPEN_SESSION_1");
    await waitFor(() => expect(chartAsks()).toBe(2));
    expect(starts).toBe(0);
    chartPoints = [{ time: 1, close: 7000 }];
    await act(() => vi.advanceTimersByTimeAsync(EMPTY_CHART_RETRY_MS));
    await waitFor(() => expect(chartAsks()).toBe(3));
    await waitFor(() => expect(starts).toBe(1));
    expect(screen.getByTestId("index-chart").dataset.points).toBe("1");
  });
});

describe("a domestic row", () => {
  it.each([
    ["the active widget opens the top 50 filtered by that index", "stk-index", "LQ45", { value: "lq45.member", label: "LQ45" }],
    ["the active widget's IHSG row clears the top 50's filter", "stk-index", "IHSG", { value: "default", label: "No Filter" }],
    ["another active widget leaves it alone", "stk-order-book", "LQ45", null],
  ])("pressed while %s", async (_name, active, row, filter) => {
    const canvas = document.createElement("div");
    const stop = setCanvasElement(() => canvas);
    await mount("CLOSED");
    useUiStore.setState({ activeTab: { stock: active, mutual: "" } });
    const item = screen.getByText(row, { selector: "div" }).closest("li")!;
    fireEvent.mouseDown(item);
    fireEvent.click(item);
    const top50 = useWidgetStore.getState().widgetData.find((r) => r.id === "stk-top-50-stocks");
    expect(top50?.item_data ?? null).toEqual(filter ? { filterIndex: filter } : null);
    stop();
  });
});

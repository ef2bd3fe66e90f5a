// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { WidgetCanvas } from "../../components/widget/widget_canvas";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { answerStreams } from "../../test_support/stream_commands";

const USER = "0012345T";
const core = fakeCoreEachTest();

beforeEach(() => {
  answerStreams(core);
  core.handle("pause_pin", () => null);
  core.handle("get_ihsg_init_data", () => ({
    indiceSummary: { indiceVal: 7123.45, change: 23.45, chgPercent: 0.33, close: 7100, open: 7090, high: 7130, low: 7080, mktTradeInfo: { totalUp: 210, totalDown: 180, totalNoChange: 90, totalUnTrade: 20, marketVal: 9.5e12, marketVol: 2e10, marketFreq: 1234567 } },
  }));
  core.handle("get_ihsg_board_data", () => ({ msInfo: { msBoardInfo: { regular: { value: 8e12, volume: 1.5e10, frequency: 1200000 }, negotiated: { value: 1e12, volume: 4e9, frequency: 30000 }, cash: { value: 5e11, volume: 1e9, frequency: 4567 } } } }));
  useAccountStore.setState({ widgetUserId: USER });
  const stored = { id: "stk-ihsg", label: "IHSG", window_id: "main", position_x: 0, position_y: 0, width: 420, height: 0, z_index: 61, is_max: false, is_min: false, active: true, is_pin_required: false, is_hidden: false, user_id: USER };
  useWidgetStore.setState({ widgetData: [stored] });
});
afterEach(() => cleanup());

const record = () => useWidgetStore.getState().widgetData.find((r) => r.id === "stk-ihsg")!;

describe("the composite widget of a stored layout", () => {
  it("shows the composite, its breadth and the boards, and folds the boards away at 210 px", async () => {
    render(
      <MemoryRouter initialEntries={["/stock"]}>
        <WidgetCanvas windowId="main" />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByTestId("ihsg-value").textContent).toBe("7.123,45"));
    const frame = screen.getByTestId("widget-stk-ihsg");
    expect(frame.style.height).toBe("334px"); // a stored height of 0 opens full
    expect(frame.textContent).toContain("+23,45(+0,33%)");
    expect(frame.textContent).toMatch(/Incline 210.*Decline 180.*Unchanged 90.*Untouched 20/);
    await waitFor(() => expect(screen.getByTestId("ihsg-boards").textContent).toContain("Tunai"));
    const rows = [...screen.getByTestId("ihsg-boards").querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
    expect(rows).toEqual([
      ["Regular", "8,00T", "15,00B", "1.200.000"],
      ["Nego", "1,00T", "4,00B", "30.000"],
      ["Tunai", "500,00B", "1,00B", "4.567"],
      ["Total", "9,50T", "20,00B", "1.234.567"],
    ]);
    fireEvent.click(screen.getByText("See Less"));
    expect(record().height).toBe(210);
    await waitFor(() => expect(screen.queryByTestId("ihsg-boards")).toBeNull());
    fireEvent.click(screen.getByText("See More"));
    expect(record().height).toBe(334);
    expect(core.calls.filter((c) => c.cmd === "subscribe_indices").map((c) => c.args)).toEqual([{ indexName: "composite" }]);
  });
});

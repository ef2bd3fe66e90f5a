// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { chartAddress, chartBase, chartMessage } from "./technical_chart_rules";
import { TechnicalChartView } from "./technical_chart_view";

const core = fakeCoreEachTest();
afterEach(() => cleanup());

const TOKEN = "eyJhbGciOiJub25lIn0.eyJwcmVmZXJyZWRfdXNlcm5hbWUiOiJkZW1vIn0.sig";

describe("technical chart", () => {
  it("addresses the chart on the scheme's base with the stock, interval, account and environment, never the token", () => {
    const src = chartAddress(chartBase(), { stockCode: "IDX:BBCA", interval: "D", userId: "0010001T", isUat: false, disabledHeaderSymbolSearch: true });
    expect(src).toBe("tradingview://proxy/?stockCode=IDX%3ABBCA&interval=D&userId=0010001T&is_uat=false&disabledHeaderSymbolSearch=true");
    expect(chartBase(true)).toBe("http://tradingview.proxy");
  });

  it("takes the frame's messages only from the frame's origin", () => {
    const base = chartBase();
    expect(chartMessage("https://evil.example", base, { instruksi: "download" })).toBeNull();
    expect(chartMessage("app://localhost", base, { instruksi: "symbol_interval_change", symbol: "IDX:TLKM" })).toBeNull();
    expect(chartMessage(base, base, { instruksi: "symbol_interval_change", symbol: "IDX:TLKM", interval: "W" })).toEqual({
      kind: "symbol_interval_change",
      symbol: "IDX:TLKM",
      interval: "W",
    });
    expect(chartMessage(base, base, { instruksi: "date_range", from: 1, to: 2 })).toEqual({ kind: "date_range", data: { from: 1, to: 2 } });
    expect(chartMessage(base, base, { instruksi: "other" })).toBeNull();
  });

  it("shows the frame once the token is known, rebuilds it on a renewed token, and keeps the token out of the page", async () => {
    core.handle("get_user_access_token", () => TOKEN);
    core.handle("get_is_uat", () => true);
    core.handle("plugin:event|listen", () => 1);
    render(<TechnicalChartView stockCode="BBCA" embedded schemes />);
    const frame = (await screen.findByTitle("Technical Chart")) as HTMLIFrameElement;
    expect(frame.src).toContain("stockCode=BBCA");
    expect(frame.src).toContain("is_uat=true");
    expect(frame.src).toContain("disabledHeaderSymbolSearch=true");
    expect(document.body.innerHTML).not.toContain(TOKEN);
    await act(async () => core.emitNative("update_user_tokens_in_db", `${TOKEN}2`));
    await waitFor(() => expect(screen.getByTitle("Technical Chart")).not.toBe(frame));
    expect(document.body.innerHTML).not.toContain("sig2");
    expect(core.calls.some((c) => c.cmd === "plugin:event|emit" && JSON.stringify(c.args).includes("chart_stock_changed"))).toBe(true);
  });

  it("draws no frame where the web view does not serve the chart's scheme", async () => {
    core.handle("get_user_access_token", () => TOKEN);
    core.handle("get_is_uat", () => false);
    core.handle("plugin:event|listen", () => 1);
    render(<TechnicalChartView stockCode="BBCA" schemes={false} />);
    expect(await screen.findByTestId("technical-chart-elsewhere")).toBeTruthy();
    expect(document.querySelector("iframe")).toBeNull();
  });
});

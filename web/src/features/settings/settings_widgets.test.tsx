// @vitest-environment jsdom
// The settings kinds as the canvas draws them: Help and What's New from the Settings menu, the
// stored-layout kinds, and the alert switch against the fake core.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { catalogueEntry, flattenCatalogue, SETTINGS_MENU } from "../../components/widget/catalogue";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useAlertStore } from "../../context/stores/alert_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { ALERT_TEXT, onOffBody } from "./set_alert_widget";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

beforeEach(() => {
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  useWidgetStore.setState({ widgetData: [] });
  useAlertStore.setState({ alertTradeDoneEnable: false });
  core.handle("plugin:notification|is_permission_granted", () => true);
});

const frame = (id: string) => screen.getByTestId(`widget-${id}`);
const stored = () => useWidgetStore.getState().widgetData.map((r) => r.id);

async function draw(id: string, width = 440, height = 292) {
  useWidgetStore.setState({ widgetData: [widgetRecord(id, { label: catalogueEntry(id)?.label ?? id, width, height })] });
  renderStockCanvas();
  await waitFor(() => expect(frame(id).querySelector(".kp-widget-body [data-testid], .kp-widget-body [data-screen]")).not.toBeNull());
  return frame(id);
}

describe("the settings kinds", () => {
  it("offers Help and What's New after the Settings menu's sub-menus, and nothing opens the stored-layout kinds", () => {
    expect(SETTINGS_MENU.after).toEqual([
      ["stk-help", "Help"],
      ["stk-about", "What's New"],
    ]);
    for (const id of ["stk-notification", "stk-setting-set-alert", "stk-setting-market-info"]) {
      expect(flattenCatalogue().some((e) => e.id === id)).toBe(false);
      act(() => updateActiveWidget({ id, origin: "menu" }));
    }
    expect(stored()).toEqual([]);
  });

  it.each([
    ["stk-help", "Help", "Call Center"],
    ["stk-setting-market-info", "Market Info", "Market Info"],
    ["stk-setting-set-alert", "Set Alerts", "Trade Done"],
  ])("%s draws its frame %s with its content", async (id, title, text) => {
    const f = await draw(id);
    expect(f.querySelector(".kp-widget-title-text")?.textContent).toBe(title);
    expect(within(f).getAllByText(text).length).toBeGreaterThan(0);
  });

  it("What's New keeps its fixed frame: 460 × 270, no maximise, no resize", async () => {
    core.handle("plugin:app|version", () => "1.12.0");
    const f = await draw("stk-about", 430, 280);
    expect(f.querySelector(".kp-widget-title-text")?.textContent).toBe("What's New");
    expect([f.style.width, f.style.height]).toEqual(["460px", "270px"]);
    expect(within(f).queryByLabelText("Maximise")).toBeNull();
    expect(f.querySelector("[data-edge]")).toBeNull();
    expect(within(f).getByText("New Update")).toBeTruthy();
  });
});

describe("help", () => {
  it("copies the number or the address and says so; a copy that fails is logged", async () => {
    const copied: string[] = [];
    let fails = false;
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (t: string) => (fails ? Promise.reject(new Error("denied")) : void copied.push(t)) },
    });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      const f = await draw("stk-help", 430, 280);
      fireEvent.click(within(f).getByText("Call Center"));
      await waitFor(() => expect(toasts.map(([, t]) => t)).toContain("Number Copied"));
      fireEvent.click(within(f).getByText("E-mail"));
      await waitFor(() => expect(toasts.map(([, t]) => t)).toContain("E-mail Copied"));
      expect(copied).toHaveLength(2);
      fails = true;
      fireEvent.click(within(f).getByText("E-mail"));
      await waitFor(() => expect(errors.mock.calls.map((c) => c[0])).toContain("Failed invoke copy text to clipboard"));
      expect(toasts.filter(([, t]) => t === "E-mail Copied")).toHaveLength(1);
    } finally {
      errors.mockRestore();
    }
  });
});

describe("set alerts", () => {
  const switchOf = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name} (ON|OFF)$`) });

  it("switches only Trade Done, on the back end's success, and keeps the state", async () => {
    let answer: unknown = { status: 200, message: "success", length: 0, data: null };
    core.handle("set_alert", () => answer);
    await draw("stk-setting-set-alert");
    for (const name of ["Corporate Action Calendar", "Marketing Campaign", "IPO & Tender Offer", "Rebalancing Reminder", "Trading Ideas"]) {
      expect((switchOf(name) as HTMLButtonElement).disabled).toBe(true);
    }
    fireEvent.click(switchOf("Trade Done"));
    await waitFor(() => expect(switchOf("Trade Done").textContent).toBe("ON"));
    expect(core.calls.filter((c) => c.cmd === "set_alert").map((c) => c.args)).toEqual([{ body: onOffBody("eq_trade", true) }]);
    expect(useAlertStore.getState().alertTradeDoneEnable).toBe(true);
    expect(toasts.filter(([k]) => k === "success").map(([, t]) => t)).toEqual([ALERT_TEXT.saved]);

    // A refusal inside the answer warns with its message and changes nothing.
    answer = { status: 400, message: "Alert service busy", length: 0, data: null };
    fireEvent.click(switchOf("Trade Done"));
    await waitFor(() => expect(toasts.some(([k, t]) => k === "warning" && t === "Alert service busy")).toBe(true));
    expect(switchOf("Trade Done").textContent).toBe("ON");

    // A failed call shows the body's message.
    core.handle("set_alert", () => {
      throw { message: "Internal server error", status: "500", body: JSON.stringify({ message: "Alert store down" }) };
    });
    fireEvent.click(switchOf("Trade Done"));
    await waitFor(() => expect(toasts.some(([k, t]) => k === "error" && t === "Alert store down")).toBe(true));
    expect(useAlertStore.getState().alertTradeDoneEnable).toBe(true);

    answer = { status: 200, message: "success", length: 0, data: null };
    core.handle("set_alert", () => answer);
    fireEvent.click(switchOf("Trade Done"));
    await waitFor(() => expect(switchOf("Trade Done").textContent).toBe("OFF"));
    expect(toasts.filter(([k]) => k === "success").map(([, t]) => t)).toEqual([ALERT_TEXT.saved, ALERT_TEXT.removed]);
  });
});

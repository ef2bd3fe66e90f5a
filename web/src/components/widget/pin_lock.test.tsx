// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within, configure } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { scaled } from "../../test_support/wait";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { flattenCatalogue } from "./catalogue";
import { Masked, PinLocked } from "./pin_lock";
import { WidgetCanvas } from "./widget_canvas";

// Kinds with their own components load them when first drawn, which takes a while on a busy machine.
configure({ asyncUtilTimeout: scaled(15000) });

const core = fakeCoreEachTest();

beforeEach(() => usePinValidationStore.setState({ pinAuthenticated: false, openPinForm: false }));
afterEach(() => cleanup());

describe("the PIN lock of widgets", () => {
  it("locks the body until the PIN is verified; the placeholder opens the PIN form", () => {
    render(<PinLocked>orders</PinLocked>);
    expect(screen.getByText("Widget Locked")).toBeTruthy();
    expect(screen.queryByText("orders")).toBeNull();
    fireEvent.click(screen.getByText("Input Pin to Unlock"));
    expect(usePinValidationStore.getState().openPinForm).toBe(true);
    act(() => usePinValidationStore.setState({ pinAuthenticated: true }));
    expect(screen.getByText("orders")).toBeTruthy();
    expect(screen.queryByTestId("locked-ui")).toBeNull();
  });

  it("masks amounts with a run of * until the PIN is verified, with the recorder's class either way", () => {
    render(
      <>
        <Masked>Rp 1.500.000</Masked>
        <Masked mask="****">12.5%</Masked>
      </>,
    );
    const shown = () => [...document.querySelectorAll(".mp-mask")].map((e) => e.textContent);
    expect(shown()).toEqual(["******", "****"]);
    act(() => usePinValidationStore.setState({ pinAuthenticated: true }));
    expect(shown()).toEqual(["Rp 1.500.000", "12.5%"]);
  });
});

describe("the PIN-protected kinds on the canvas", () => {
  const PIN_KINDS = flattenCatalogue().filter((e) => e.is_pin_required);

  it("every one shows Widget Locked until the PIN is entered, then its own body", async () => {
    core.handle("pause_pin", () => null);
    expect(PIN_KINDS.map((e) => e.id)).toEqual(expect.arrayContaining(["stk-portfolio", "stk-buy-order", "stk-order-list", "mtl-portfolio"]));
    useAccountStore.setState({ widgetUserId: WIDGET_USER });
    useWidgetStore.setState({ widgetData: PIN_KINDS.map((e) => widgetRecord(e.id, { label: e.label, is_pin_required: true })) });
    render(
      <MemoryRouter initialEntries={["/stock"]}>
        <WidgetCanvas windowId="main" />
      </MemoryRouter>,
    );
    const body = (id: string) => screen.getByTestId(`widget-${id}`).querySelector(".kp-widget-body") as HTMLElement;
    // The kinds with a component of their own draw their frames once it has loaded.
    for (const e of PIN_KINDS) await screen.findByTestId(`widget-${e.id}`, {}, { timeout: scaled(10000) });
    for (const e of PIN_KINDS) {
      await waitFor(() => expect(within(body(e.id)).getByText("Widget Locked")).toBeTruthy());
    }
    fireEvent.click(within(body(PIN_KINDS[0].id)).getByText("Input Pin to Unlock"));
    expect(usePinValidationStore.getState().openPinForm).toBe(true);
    act(() => usePinValidationStore.setState({ pinAuthenticated: true, openPinForm: false }));
    await waitFor(() => expect(screen.queryAllByTestId("locked-ui")).toEqual([]));
    for (const e of PIN_KINDS) expect(body(e.id).textContent, e.id).not.toBe("");
  }, scaled(30000));

  it("a widget that needs no PIN is never locked", () => {
    useAccountStore.setState({ widgetUserId: WIDGET_USER });
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-index", { label: "Index" })] });
    render(
      <MemoryRouter initialEntries={["/stock"]}>
        <WidgetCanvas windowId="main" />
      </MemoryRouter>,
    );
    expect(screen.queryByTestId("locked-ui")).toBeNull();
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { Masked, PinLocked } from "./pin_lock";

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

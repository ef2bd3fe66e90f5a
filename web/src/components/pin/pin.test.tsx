// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { AppServicesProvider, type WidgetRequest } from "../../context/app_services";
import { ConfirmProvider } from "../common/confirm";
import { AuthProvider } from "../../context/auth/auth_provider";
import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { PinForm } from "./pin_form";
import { ResetPinWidget } from "./pin_widgets";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);
const TOKEN = userToken({ preferred_username: "demo", list_acc: ["0001F", "0001T"] });

const argsOf = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const circles = () => screen.getAllByTestId("pin-circle").map((c) => c.getAttribute("data-filled")).join("");

beforeEach(() => {
  core.handle("get_feature_config", () => ({ data: [{ feature: "PIN_LIFE_TIME", config: 600 }] }));
  core.handle("pin_time_remaining", () => null);
  core.handle("pause_pin", () => null);
  core.handle("logout", () => null);
  useAuthStore.setState({ userAccessToken: TOKEN });
  useFeatureConfig.setState({ data: [] });
});

function typeDigits(text: string) {
  const form = screen.getByTestId("pin-form");
  for (const key of text) fireEvent.keyDown(form, { key });
}

describe("PIN form", () => {
  it("takes six digits only, Backspace empties the last, letters do nothing", async () => {
    core.handle("validate_pin", () => new Promise(() => undefined));
    render(<PinForm />);
    expect(document.activeElement).toBe(screen.getByTestId("pin-form"));
    typeDigits("12a3");
    expect(circles()).toBe("111000");
    fireEvent.keyDown(screen.getByTestId("pin-form"), { key: "Backspace" });
    expect(circles()).toBe("110000");
    typeDigits("34567");
    expect(circles()).toBe("111111");
    await waitFor(() => expect(argsOf("validate_pin")).toEqual([{ username: "demo", pin: "123456" }]));
  });

  it("a right PIN unlocks and sets the lock timer to the configured lifetime", async () => {
    core.handle("validate_pin", () => ({ status: 200, message: "ok" }));
    const success = vi.fn();
    usePinValidationStore.setState({ openPinForm: true, pinAuthenticated: false });
    render(<PinForm onSuccess={success} />);
    typeDigits("123456");
    await waitFor(() => expect(success).toHaveBeenCalledTimes(1));
    expect(usePinValidationStore.getState()).toMatchObject({ pinAuthenticated: true, openPinForm: false });
    expect(argsOf("pin_time_remaining")).toEqual([{ value: 600, init: true }]);
    expect(argsOf("pause_pin")).toEqual([{ value: false }, { value: false }]);
    expect(circles()).toBe("000000");
  });

  it("custom use leaves the PIN state and the timer alone", async () => {
    core.handle("validate_pin", () => ({ status: 200 }));
    const success = vi.fn();
    render(<PinForm onSuccess={success} customUse />);
    typeDigits("123456");
    await waitFor(() => expect(success).toHaveBeenCalled());
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(false);
    expect(argsOf("pin_time_remaining")).toEqual([]);
  });

  it.each([
    ["the server's message", { status: 400, message: "Bad Request", body: JSON.stringify({ message: "PIN salah, sisa 2 kali" }) }, "PIN salah, sisa 2 kali"],
    ["a locked PIN", { status: 423, message: "Locked", body: JSON.stringify({ message: "PIN terkunci" }) }, "PIN terkunci"],
    ["no body", "Signature not match", "Signature not match"],
    ["an answer whose signature does not verify", { message: "Signature not match" }, "Signature not match"],
  ])("a wrong PIN (%s) toasts and empties the circles", async (_, failure, text) => {
    core.handle("validate_pin", () => {
      throw failure;
    });
    render(<PinForm />);
    typeDigits("000000");
    await waitFor(() => expect(toasts).toContainEqual(["error", text, undefined]));
    await waitFor(() => expect(circles()).toBe("000000"));
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(false);
  });

  it("Forgot PIN? makes the first T account current and opens the reset widget for it", () => {
    const opened: WidgetRequest[] = [];
    useAccountStore.setState({ currentUserId: "0001F", isFakeUserId: true });
    usePinValidationStore.setState({ openPinForm: true });
    render(
      <AppServicesProvider value={{ updateActiveWidget: (r) => opened.push(r) }}>
        <PinForm />
      </AppServicesProvider>,
    );
    fireEvent.click(screen.getByText("Forgot PIN?"));
    expect(opened).toEqual([{ id: "stk-setting-reset-pin", customUserId: "0001T", replace: true, origin: "input-pin" }]);
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "0001T", widgetUserId: "0001T", previousUserId: "0001F", isFakeUserId: false });
    expect(usePinValidationStore.getState().openPinForm).toBe(false);
  });
});

function inFrame(node: React.ReactNode) {
  return render(
    <AuthProvider>
      <ConfirmProvider>
        <MemoryRouter>{node}</MemoryRouter>
      </ConfirmProvider>
    </AuthProvider>,
  );
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("reset PIN", () => {
  it("asks for a code once, checks 6 characters, then sets the new PIN", async () => {
    core.handle("reset_pin_request", () => ({ status: 200 }));
    core.handle("reset_pin_verification", () => ({ status: 200 }));
    core.handle("reset_pin_set_new_pin", () => ({ status: 200 }));
    const close = vi.fn();
    const titles: string[] = [];
    usePinValidationStore.setState({ mustSetNewPin: true });
    inFrame(<ResetPinWidget onClose={close} onTitle={(t) => titles.push(t)} />);
    type("Verification Code", "12345");
    fireEvent.click(screen.getByText("Submit"));
    expect(await screen.findByText("Invalid OTP code entered.")).toBeTruthy();
    expect(argsOf("reset_pin_verification")).toEqual([]);
    type("Verification Code", "123456");
    fireEvent.click(screen.getByText("Submit"));
    await screen.findByLabelText("Repeat PIN");
    await waitFor(() => expect(titles.at(-1)).toBe("Change PIN"));
    type("New PIN", "123456");
    type("Repeat PIN", "123457");
    fireEvent.click(screen.getByText("Submit"));
    expect(await screen.findByText("PIN don't match")).toBeTruthy();
    type("New PIN", "123456");
    type("Repeat PIN", "123456");
    fireEvent.click(screen.getByText("Submit"));
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(close).toHaveBeenCalled());
    expect(argsOf("reset_pin_set_new_pin")).toEqual([{ pin: "123456" }]);
    expect(usePinValidationStore.getState().mustSetNewPin).toBe(false);
    expect(argsOf("reset_pin_request")).toHaveLength(1);
  });

  it("a wrong code shows the server's message in the failure dialog", async () => {
    core.handle("reset_pin_request", () => ({ status: 200 }));
    core.handle("reset_pin_verification", () => {
      throw { status: 400, message: "Bad Request", body: JSON.stringify({ message: "OTP tidak valid" }) };
    });
    inFrame(<ResetPinWidget onClose={() => undefined} />);
    type("Verification Code", "123456");
    fireEvent.click(screen.getByText("Submit"));
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Failed to change PIN");
    expect(dialog.textContent).toContain("OTP tidak valid");
  });

  it("closes on OnLogoutEvent", async () => {
    core.handle("reset_pin_request", () => ({ status: 200 }));
    const close = vi.fn();
    inFrame(<ResetPinWidget onClose={close} />);
    await waitFor(() => expect(core.listenerCount("OnLogoutEvent")).toBe(1));
    core.emitNative("OnLogoutEvent");
    await waitFor(() => expect(close).toHaveBeenCalled());
  });
});

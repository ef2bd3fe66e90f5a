// @vitest-environment jsdom
// The security widgets as the canvas draws them: their frames, their forms against the fake core,
// and their failures.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { catalogueEntry, flattenCatalogue, widgetItems } from "../../components/widget/catalogue";
import { useAccountStore, useLoginStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { lastUsedText, LOCATION_TEXT, WARNING_TEXT } from "./linked_devices_widget";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core, loads } = authScreenEachTest(toasts);

beforeEach(() => {
  core.handle("pause_pin", () => null);
  core.handle("logout", () => null);
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  useWidgetStore.setState({ widgetData: [] });
});

const argsOf = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const frame = (id: string) => screen.getByTestId(`widget-${id}`);
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

/** The canvas with one stored widget of the kind, at the size its record holds. */
async function drawStored(id: string, fields: Parameters<typeof widgetRecord>[1] = {}, drawn = true) {
  useWidgetStore.setState({ widgetData: [widgetRecord(id, { label: catalogueEntry(id)?.label ?? id, width: 490, height: 400, ...fields })] });
  renderStockCanvas();
  // The kind's component loads lazily: its body stands once it has drawn.
  if (!drawn) return document.body;
  await waitFor(() => expect(frame(id).querySelector(".kp-widget-body [data-widget], .kp-widget-body [data-testid]")).not.toBeNull());
  return frame(id);

}

const stored = () => useWidgetStore.getState().widgetData.map((r) => r.id);

describe("the security kinds", () => {
  it("puts Change Password and Change PIN in the Security menu and the devices in the Account menu", () => {
    const menu = (id: string) => widgetItems.find((g) => g.id === id)!.submenu;
    expect(menu("menu-settings").slice(0, 2).map((e) => [e.id, e.label, e.width, e.height, e.is_pin_required])).toEqual([
      ["stk-setting-change-password", "Change Password", 490, 400, false],
      ["stk-setting-reset-pin", "Change PIN", 420, 300, false],
    ]);
    expect(menu("menu-stk-account").find((e) => e.id === "stk-linked-devices")).toMatchObject({ label: "Perangkat Terhubung", width: 380, height: 460, is_hidden: true });
  });

  it("opens no Change PIN of a stored layout from a menu or action, yet draws one a stored layout holds", async () => {
    expect(flattenCatalogue().some((e) => e.id === "stk-setting-change-pin")).toBe(false);
    act(() => updateActiveWidget({ id: "stk-setting-change-pin", origin: "menu" }));
    expect(stored()).toEqual([]);
    const f = await drawStored("stk-setting-change-pin", { label: "Change PIN" });
    expect(within(f).getByText("Save")).toBeTruthy();
  });

  it.each([
    ["stk-setting-change-password", "Change password", "400px", "490px"],
    ["stk-setting-reset-pin", "OTP Code", "420px", "300px"],
    ["stk-setting-change-pin", "Change PIN", "400px", "390px"],
  ])("%s draws its own frame: %s, %s × %s, no maximise, no resize", async (id, title, width, height) => {
    core.handle("send_otp", () => new Promise(() => undefined));
    core.handle("reset_pin_request", () => ({ status: 200 }));
    const f = await drawStored(id);
    expect(f.querySelector(".kp-widget-title-text")?.textContent).toBe(title);
    expect([f.style.width, f.style.height]).toEqual([width, height]);
    expect(within(f).queryByLabelText("Maximise")).toBeNull();
    expect(f.querySelector("[data-edge]")).toBeNull();
  });
});

describe("change PIN", () => {
  const send = (oldPin: string, newPin: string, confirm: string) => {
    type("Current PIN", oldPin);
    type("New PIN", newPin);
    type("Confirm New PIN", confirm);
    fireEvent.click(screen.getByText("Save"));
  };

  it.each([
    [["12345", "123456", "123456"], "Your current PIN incorrect"],
    [["123456", "1", "123456"], "New PIN is required"],
    [["123456", "123456", "12"], "You need to enter the same 6-digit pin"],
    [["111111", "123456", "123457"], "Passwords don't match"],
  ])("%j shows %s and sends nothing", async ([oldPin, newPin, confirm], message) => {
    await drawStored("stk-setting-change-pin");
    send(oldPin, newPin, confirm);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(argsOf("change_pin")).toEqual([]);
  });

  it("saves the new PIN, empties the form and keeps no PIN in any store", async () => {
    core.handle("change_pin", () => ({ status: 200, message: "success" }));
    await drawStored("stk-setting-change-pin");
    send("111111", "123456", "123456");
    expect((await screen.findByRole("dialog")).textContent).toContain("Cool, your new PIN is saved!");
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(argsOf("change_pin")).toEqual([{ oldPin: "111111", newPin: "123456" }]);
    expect((screen.getByLabelText("Current PIN") as HTMLInputElement).value).toBe("");
    const kept = JSON.stringify([useWidgetStore.getState(), useLoginStore.getState(), usePinValidationStore.getState(), useAccountStore.getState(), { ...localStorage }]);
    expect(kept).not.toContain("111111");
    expect(kept).not.toContain("123456");
  });

  it.each([
    ["a refusal", { status: "500", message: "PIN lama salah" }, "PIN lama salah"],
    ["a plain text", "error decoding response body", "error decoding response body"],
  ])("%s shows the failure dialog with its message", async (_, failure, text) => {
    core.handle("change_pin", () => {
      throw failure;
    });
    await drawStored("stk-setting-change-pin");
    send("111111", "123456", "123456");
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Failed to change PIN");
    expect(dialog.textContent).toContain(text);
    expect(loads).toEqual([]);
  });

  it("an ended session shows its dialog, then signs out", async () => {
    core.handle("change_pin", () => {
      throw { status: "401", message: "Unauthorized" };
    });
    await drawStored("stk-setting-change-pin");
    send("111111", "123456", "123456");
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Failed to change PIN");
    expect(dialog.textContent).toContain("Your session has been expired!");
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(loads).toEqual(["/login?nowarn=true"]));
  });

  it("closes on OnLogoutEvent", async () => {
    await drawStored("stk-setting-change-pin");
    await waitFor(() => expect(core.listenerCount("OnLogoutEvent")).toBeGreaterThan(0));
    core.emitNative("OnLogoutEvent");
    await waitFor(() => expect(stored()).toEqual([]));
  });
});

describe("change PIN with a code", () => {
  it("takes the code, then the new PIN; the title follows and the widget closes itself", async () => {
    core.handle("reset_pin_request", () => ({ status: 200 }));
    core.handle("reset_pin_verification", () => ({ status: 200 }));
    core.handle("reset_pin_set_new_pin", () => ({ status: 200 }));
    const f = await drawStored("stk-setting-reset-pin");
    type("Verification Code", "123456");
    fireEvent.click(screen.getByText("Submit"));
    await screen.findByLabelText("Repeat PIN");
    await waitFor(() => expect(f.querySelector(".kp-widget-title-text")?.textContent).toBe("Change PIN"));
    type("New PIN", "654321");
    type("Repeat PIN", "654321");
    fireEvent.click(screen.getByText("Submit"));
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(stored()).toEqual([]));
    expect(argsOf("reset_pin_set_new_pin")).toEqual([{ pin: "654321" }]);
    expect(argsOf("reset_pin_request")).toHaveLength(1);
  });

  it("a refused code request shows the failure dialog", async () => {
    core.handle("reset_pin_request", () => {
      throw { status: "500", message: "OTP gagal dikirim" };
    });
    await drawStored("stk-setting-reset-pin");
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Failed to change PIN");
    expect(dialog.textContent).toContain("OTP gagal dikirim");
  });
});

describe("change password", () => {
  it("asks for a code on opening and shows the reset form with its countdown", async () => {
    core.handle("send_otp", () => ({ data: { countdown: 45000 } }));
    useLoginStore.setState({ userid: "demo" });
    await drawStored("stk-setting-change-password");
    expect(await screen.findByText(/\(45\)/)).toBeTruthy();
    expect(argsOf("send_otp")).toEqual([{ user_id: "demo" }]);
    expect(toasts.map((t) => t[1])).toEqual(["Kode OTP sedang dikirim", "Kode OTP berhasil dikirim "]);
    expect(screen.queryByTestId("widget-spinner")).toBeNull();
  });

  it("a text answer gives the 60 s countdown", async () => {
    core.handle("send_otp", () => ({ data: "sent" }));
    await drawStored("stk-setting-change-password");
    expect(await screen.findByText(/\(60\)/)).toBeTruthy();
  });

  it("a failed code request closes the widget with the failure's text", async () => {
    core.handle("send_otp", () => {
      throw { message: "error decoding response body" };
    });
    await drawStored("stk-setting-change-password", {}, false);
    await waitFor(() => expect(stored()).toEqual([]));
    expect(toasts).toContainEqual(["error", "failed parsing server response", expect.anything()]);
  });
});

describe("linked devices", () => {
  const DEVICES = [
    { clientDeviceId: "M-1", deviceType: "DESKTOP", deviceSeries: "Linux desktop", isTrustedDevice: true, lastUsedAt: "2026-03-05T09:07:03", location: "Jakarta" },
    { clientDeviceId: "P-2", deviceType: "ANDROID", deviceSeries: "Pixel 8", isTrustedDevice: false, lastUsedAt: null, location: "Bandung" },
  ];

  it("lists every device with its marks: trusted, this machine, the phone's icon", async () => {
    core.handle("get_my_devices", () => ({ status: 200, message: "ok", length: 2, data: DEVICES }));
    core.handle("get_device_info", () => ({ machineId: "M-1" }));
    const f = await drawStored("stk-linked-devices", { width: 380, height: 460 });
    expect(f.querySelector(".kp-widget-title-text")?.textContent).toBe("Perangkat Terhubung");
    expect(within(f).getByRole("note").textContent).toBe(WARNING_TEXT);
    await waitFor(() => expect(screen.getAllByTestId("linked-device")).toHaveLength(2));
    await waitFor(() => expect(screen.getByText("Perangkat ini")).toBeTruthy());
    const [desk, phone] = screen.getAllByTestId("linked-device");
    expect(desk.textContent).toContain("Trusted");
    expect(desk.textContent).toContain("Perangkat ini");
    expect(desk.textContent).toContain("Login pada 05 Mar 2026, 09:07:03");
    expect(desk.querySelector(".kp-device-icon")?.getAttribute("data-icon")).toBe("desktop");
    expect(phone.textContent).not.toContain("Trusted");
    expect(phone.textContent).not.toContain("Perangkat ini");
    expect(phone.textContent).not.toContain("Login pada");
    expect(phone.textContent).toContain("Bandung");
    expect(phone.querySelector(".kp-device-icon")?.getAttribute("data-icon")).toBe("mobile");
    expect(argsOf("get_my_devices")).toHaveLength(1);
  });

  it("explains how the location is found, and the dialog closes", async () => {
    core.handle("get_my_devices", () => ({ data: [] }));
    core.handle("get_device_info", () => ({ machineId: "M-1" }));
    await drawStored("stk-linked-devices");
    fireEvent.click(screen.getByText("Cara lokasi ditentukan"));
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Cara Lokasi Ditentukan");
    expect(dialog.textContent).toContain(LOCATION_TEXT);
    fireEvent.click(within(dialog).getByRole("button"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("a failing list is logged and stays empty; an unknown machine marks no entry", async () => {
    core.handle("get_my_devices", () => {
      throw { status: "500", message: "Internal Server Error" };
    });
    core.handle("get_device_info", () => {
      throw "no device record";
    });
    await drawStored("stk-linked-devices");
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed invoke get my devices", expect.anything()));
    expect(screen.queryAllByTestId("linked-device")).toEqual([]);
  });

  it("shows a time that is not one as it came", () => {
    expect(lastUsedText("kemarin")).toBe("kemarin");
  });
});

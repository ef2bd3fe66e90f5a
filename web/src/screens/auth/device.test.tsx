// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { AuthProvider } from "../../context/auth/auth_provider";
import { locationProbe } from "../../test_support/location_probe";
import { authScreenEachTest } from "./auth_screen_fixture";
import { DeviceScreen, formatRemaining } from "./device_screen";
import type { ToastCall } from "./toast_mock";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("./toast_mock")).toastRecorder(toasts));

const { core, loads } = authScreenEachTest(toasts);
const { Where, seen } = locationProbe();

function show(query: string) {
  render(
    <AuthProvider>
      <MemoryRouter initialEntries={[`/auth/device?${query}`]}>
        <Routes>
          <Route path="/auth/device" element={<DeviceScreen />} />
          <Route path="/stock" element={<p>stock</p>} />
        </Routes>
        <Where />
      </MemoryRouter>
    </AuthProvider>,
  );
}

beforeEach(() => core.handle("logout", () => null));

const signedOut = () => expect(loads).toEqual(["/login?nowarn=true"]);

describe("device dialogs", () => {
  it.each([
    [3_723_000, "01:02:03"],
    [0, "00:00:00"],
    [90_061_000, "01:01:01"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatRemaining(ms)).toBe(text);
  });

  it("NOT_IMPLEMENTED: Saya Mengerti goes on to /stock without signing out", async () => {
    show("device_status=NOT_IMPLEMENTED");
    expect(screen.getByText("Aktifkan Trusted Device")).toBeTruthy();
    fireEvent.click(screen.getByText("Saya Mengerti"));
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(core.calls.map((c) => c.cmd)).not.toContain("logout");
  });

  it("LIMIT_DEVICES shows no time, never closes by itself, and signs out on Saya Mengerti", async () => {
    show("device_status=LIMIT_DEVICES&countdown=5000");
    expect(screen.getByText("Perangkat Terdaftar Sudah Penuh")).toBeTruthy();
    expect(screen.queryByText(/\d\d:\d\d:\d\d/)).toBeNull();
    await new Promise((r) => setTimeout(r, 1100));
    expect(loads).toEqual([]);
    fireEvent.click(screen.getByText("Saya Mengerti"));
    await waitFor(signedOut);
    expect(seen.path).toBe("/auth/device");
  });

  it("LIMIT_REGISTER_RETRY counts down in the address and signs out at 0", async () => {
    vi.useFakeTimers();
    show("device_status=LIMIT_REGISTER_RETRY&countdown=2000");
    expect(screen.getByText(/coba lagi dalam 00:00:02$/)).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(seen.path).toBe("/auth/device?device_status=LIMIT_REGISTER_RETRY&countdown=1000");
    expect(screen.getByText(/00:00:01$/)).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => vi.advanceTimersByTimeAsync(10));
    signedOut();
  });

  it.each(["0", "abc", ""])("LIMIT_REGISTER_RETRY with countdown %j signs out at once", async (countdown) => {
    show(`device_status=LIMIT_REGISTER_RETRY&countdown=${countdown}`);
    await waitFor(signedOut);
  });

  it("an unknown status leaves the covering layer without a dialog", () => {
    show("device_status=SOMETHING");
    expect(screen.getByTestId("device-layer")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("verification request", () => {
  it("shows the device model; a resend without countdown blocks the button for 15 s", async () => {
    vi.useFakeTimers();
    core.handle("retry_register_device", () => ({ status: 202, data: {} }));
    show("device_status=REGISTER&username=budi&device_model=Pixel%208");
    expect(screen.getByText("Cek Pixel 8 Kamu")).toBeTruthy();
    expect(screen.getByText(/Tekan "Konfirmasi" pada perangkat Pixel 8 kamu/)).toBeTruthy();
    fireEvent.click(screen.getByText("Kirim Ulang Permintaan Verifikasi"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(core.calls.find((c) => c.cmd === "retry_register_device")?.args).toEqual({ username: "budi" });
    expect(toasts).toContainEqual(["success", "Permintaan verifikasi telah dikirim ulang!", undefined]);
    const button = screen.getByText("Kirim Ulang Permintaan Verifikasi") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(14_000));
    expect(button.disabled).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1_100));
    expect(button.disabled).toBe(false);
  });

  it.each([
    ["401 unauthorized", "Sesi kamu di perangkat ini telah berakhir, silahkan login kembali!"],
    ["device service down", "device service down"],
  ])("a failed resend (%s) shows its text and signs out 1.5 s later", async (failure, text) => {
    vi.useFakeTimers();
    core.handle("retry_register_device", () => {
      throw failure;
    });
    show("device_status=REGISTER&username=budi&device_model=X");
    fireEvent.click(screen.getByText("Kirim Ulang Permintaan Verifikasi"));
    await act(() => vi.advanceTimersByTimeAsync(1400));
    expect(toasts).toContainEqual(["error", text, undefined]);
    expect(loads).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(200));
    signedOut();
  });

  it.each([
    ["APPROVE", ["success", "Permintaan verifikasi anda disetujui!, Mohon Login kembali di perangkat ini.", undefined]],
    ["DENY", ["error", "Permintaan verifikasi anda ditolak!", undefined]],
  ])("RefreshTrustedDevice %s toasts and signs out after 1 s; an event without action is ignored", async (action, toast) => {
    show("device_status=REGISTER&username=budi&device_model=X");
    await waitFor(() => expect(core.listenerCount("RefreshTrustedDevice")).toBe(1));
    core.emitNative("RefreshTrustedDevice", {});
    await new Promise((r) => setTimeout(r, 1100));
    expect(loads).toEqual([]);
    core.emitNative("RefreshTrustedDevice", { action });
    await waitFor(() => expect(toasts).toContainEqual(toast));
    expect(loads).toEqual([]);
    await waitFor(signedOut, { timeout: 2000 });
  });

  it("the x signs out", async () => {
    show("device_status=REGISTER&username=budi&device_model=X");
    fireEvent.click(screen.getByLabelText("close"));
    await waitFor(signedOut);
  });
});

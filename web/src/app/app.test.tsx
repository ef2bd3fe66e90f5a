// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ConfirmProvider } from "../components/common/confirm";
import { AuthProvider } from "../context/auth/auth_provider";
import { useGlobalSearchStore } from "../context/stores/global_search_store";
import { createFakeCore, type FakeCore } from "../libraries/core_fake";
import { App } from "./app";
import { AppServicesProvider, type WidgetRequest } from "../context/app_services";
import { scaled } from "../test_support/wait";

// The screens load on demand; a busy machine may take a while to compile them the first time.
configure({ asyncUtilTimeout: scaled(15000) });
vi.setConfig({ testTimeout: 30000 });

let core: FakeCore;
let uninstall: () => void = () => undefined;

function start(path: string, label = "main", connected = true) {
  window.history.replaceState(null, "", path);
  (window as { __KOVRAPLUS__?: unknown }).__KOVRAPLUS__ = { label };
  core = createFakeCore({ label });
  uninstall = core.install();
  core.handle("check_server_connection", () => connected);
  for (const cmd of ["plugin:window|destroy", "plugin:window|set_focus", "logout"]) core.handle(cmd, () => null);
}

// The sign-in screen, found by its mark.
const signIn = () =>
  waitFor(() => {
    const el = document.querySelector('[data-screen="LoginScreen"]');
    if (!el) throw new Error("no sign-in screen");
    return el;
  });

const calls = (cmd: string) => core.calls.filter((c) => c.cmd === cmd);

beforeEach(() => {
  localStorage.clear();
  useGlobalSearchStore.setState({ show: false });
});
afterEach(() => {
  cleanup();
  uninstall();
  delete (window as { __KOVRAPLUS__?: unknown }).__KOVRAPLUS__;
  delete document.body.dataset.ready;
  vi.restoreAllMocks();
});

describe("App", () => {
  it("marks the body ready, shows the loader until the lazy route is ready and goes from splash to sign-in", async () => {
    start("/");
    render(
      <AuthProvider>
<ConfirmProvider useDialog>
        <App />
      </ConfirmProvider>
</AuthProvider>,
    );
    expect(document.body.dataset.ready).toBe("1");
    expect(screen.getByTestId("page-loader")).toBeTruthy();
    await waitFor(() => expect(window.location.pathname + window.location.search).toBe("/login?nowarn=true"));
    await signIn();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByTestId("page-loader")).toBeNull();
    // Replaced, not pushed: going back does not return to the splash.
    expect(window.history.length).toBe(1);
  });

  it("keeps the check panel for the tests that drive the call module", () => {
    start("/?e2e=1");
    render(<App />);
    expect(screen.getByText("Kovra Plus")).toBeTruthy();
    expect(document.querySelector("#core-check")).not.toBeNull();
  });

  it("shows the offline overlay after a failed check, until a check succeeds or the native monitor says online, and never again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    start("/login", "main", false);
    render(
      <AuthProvider>
        <ConfirmProvider useDialog>
          <App />
        </ConfirmProvider>
      </AuthProvider>,
    );
    // Unknown until the first check answers: no overlay yet.
    expect(screen.queryByText("You are disconnected")).toBeNull();
    await screen.findByText("You are disconnected");
    await waitFor(() => expect(calls("check_server_connection").length).toBeGreaterThanOrEqual(2), { timeout: 2500 });
    expect(screen.getByText("You are disconnected")).toBeTruthy();
    core.emitNative("online-status");
    await waitFor(() => expect(screen.queryByText("You are disconnected")).toBeNull());
    const checks = calls("check_server_connection").length;
    await act(() => new Promise((r) => setTimeout(r, 1200)));
    expect(calls("check_server_connection")).toHaveLength(checks);
  });
});

it("hides every tooltip when anything in the window scrolls", async () => {
  start("/login?nowarn=true");
  render(
    <AuthProvider>
      <ConfirmProvider useDialog>
        <App />
      </ConfirmProvider>
    </AuthProvider>,
  );
  const tip = document.createElement("div");
  tip.setAttribute("role", "tooltip");
  const list = document.createElement("div");
  list.append(tip);
  document.body.append(list);
  await signIn();
  expect(tip.style.display).toBe("");
  // A scroll event does not bubble: only a capture listener on the window hears an inner list's.
  fireEvent.scroll(list);
  expect(tip.style.display).toBe("none");
  list.remove();
});

describe("shortcuts", () => {
  it("open widgets for the first T account and toggle the search, but not while typing", async () => {
    start("/login?nowarn=true");
    const opened: WidgetRequest[] = [];
    render(
      <AuthProvider>
<ConfirmProvider useDialog>
        <AppServicesProvider
          value={{ getAccountList: async () => ["0012345F", "0012345T", "0012346T"], updateActiveWidget: (r) => opened.push(r) }}
        >
          <App />
          <input aria-label="order price" />
        </AppServicesProvider>
      </ConfirmProvider>
</AuthProvider>,
    );
    await signIn();
    fireEvent.keyDown(screen.getByLabelText("order price"), { key: "F2", code: "F2" });
    fireEvent.keyDown(document.body, { key: "F2", code: "F2" });
    fireEvent.keyDown(document.body, { key: "o", code: "KeyO", ctrlKey: true });
    await waitFor(() => expect(opened).toHaveLength(2));
    expect(opened).toEqual([
      { id: "stk-buy-order", customUserId: "0012345T", replace: true, origin: "hotkey" },
      { id: "stk-order-list", customUserId: "0012345T", replace: true, origin: "hotkey" },
    ]);
    const ctrlF = new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      document.body.dispatchEvent(ctrlF);
    });
    expect(useGlobalSearchStore.getState().show).toBe(true);
    expect(ctrlF.defaultPrevented).toBe(false);
    fireEvent.keyDown(screen.getByLabelText("order price"), { key: "f", code: "KeyF", ctrlKey: true });
    expect(useGlobalSearchStore.getState().show).toBe(true);
  });
});

describe("close confirmation", () => {
  async function requestClose(label: string) {
    start("/login?nowarn=true", label);
    const logout = vi.fn(async () => undefined);
    render(
      <AuthProvider>
<ConfirmProvider useDialog>
        <AppServicesProvider value={{ logout }}>
          <App />
        </AppServicesProvider>
      </ConfirmProvider>
</AuthProvider>,
    );
    await waitFor(() => expect(core.listenerCount("kovraplus://close-requested")).toBe(1));
    core.emitNative("kovraplus://close-requested");
    return logout;
  }

  it("closes about without asking", async () => {
    await requestClose("about");
    await waitFor(() => expect(calls("plugin:window|destroy")).toHaveLength(1));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("asks in a sub-window, closes on Ok and does not log out", async () => {
    const logout = await requestClose("sub-2");
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Menutup Window");
    expect(dialog.textContent).toContain("Apakah anda yakin untuk menutup window ini?");
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(calls("plugin:window|destroy")).toHaveLength(1));
    expect(logout).not.toHaveBeenCalled();
  });

  it("asks in main and logs out before the window goes; Cancel keeps it", async () => {
    const logout = await requestClose("main");
    expect((await screen.findByRole("dialog")).textContent).toContain("Keluar Aplikasi");
    fireEvent.click(screen.getByText("Cancel"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(calls("plugin:window|destroy")).toHaveLength(0);

    core.emitNative("kovraplus://close-requested");
    expect((await screen.findByRole("dialog")).textContent).toContain("Apakah Anda yakin akan keluar?");
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(calls("plugin:window|destroy")).toHaveLength(1));
    expect(logout).toHaveBeenCalledTimes(1);
    expect(core.calls.findIndex((c) => c.cmd === "plugin:window|set_focus")).toBeGreaterThan(-1);
  });

  it("stays open when the logout fails, and stops listening when it unmounts", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    start("/login?nowarn=true", "main");
    const { unmount } = render(
      <AuthProvider>
<ConfirmProvider useDialog>
        <AppServicesProvider value={{ logout: async () => Promise.reject("offline") }}>
          <App />
        </AppServicesProvider>
      </ConfirmProvider>
</AuthProvider>,
    );
    await waitFor(() => expect(core.listenerCount("kovraplus://close-requested")).toBe(1));
    core.emitNative("kovraplus://close-requested");
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed to close the window", "offline"));
    expect(calls("plugin:window|destroy")).toHaveLength(0);
    unmount();
    expect(core.listenerCount("kovraplus://close-requested")).toBe(0);
  });
});

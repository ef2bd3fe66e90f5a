// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { resetAuthStores } from "../../context/auth/test_tokens";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { About } from "../about/about_screen";
import { runStartupSequence, SplashScreen } from "./splash_screen";

let core: FakeCore;
let uninstall = () => undefined as void;

beforeEach(async () => {
  localStorage.clear();
  await resetAuthStores();
  useDBPoolStore.setState({ DBConnectionPool: null } as never);
  core = createFakeCore();
  uninstall = core.install();
  core.handle("get_db_url", () => "sqlite:///t.db");
  core.handle("plugin:sql|load", () => "sqlite:///t.db");
  core.handle("plugin:sql|execute", () => [0, 0]);
  for (const c of ["set_min_size", "set_size", "set_decorations", "set_title_bar_style"]) core.handle(`plugin:window|${c}`, () => null);
  core.handle("maximize_window", () => null);
  core.handle("is_dev", () => false);
  core.handle("plugin:updater|check", () => null);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const cmds = () => core.calls.map((c) => c.cmd);

async function sequence() {
  const statuses: string[] = [];
  let done = false;
  await runStartupSequence((s) => statuses.push(s), () => (done = true));
  return { statuses, done };
}

describe("start-up sequence", () => {
  it("a development build skips the update check and still sizes, maximises and goes on", async () => {
    core.handle("is_dev", () => true);
    const { statuses, done } = await sequence();
    expect(statuses).toEqual(["Dev Version: Update process skipped"]);
    expect(cmds()).not.toContain("plugin:updater|check");
    expect(done).toBe(true);
    expect(core.calls.find((c) => c.cmd === "plugin:window|set_min_size")?.args).toEqual({ value: { type: "Logical", width: 900, height: 720 } });
    expect(core.calls.find((c) => c.cmd === "plugin:window|set_size")?.args).toEqual({ value: { type: "Physical", width: 1366, height: 768 } });
    expect(cmds().indexOf("plugin:window|set_size")).toBeLessThan(cmds().indexOf("maximize_window"));
  });

  it("drops the old index widget of the widget account and marks the PIN not verified", async () => {
    usePinValidationStore.setState({ pinAuthenticated: true });
    const { useAccountStore } = await import("../../context/auth/auth_stores");
    useAccountStore.setState({ widgetUserId: "0001T" });
    await sequence();
    expect(core.calls.find((c) => c.cmd === "plugin:sql|execute")?.args).toMatchObject({ values: ["stk-ihsg|0001T", "main"] });
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(false);
  });

  it("no update: complete", async () => {
    expect((await sequence()).statuses).toEqual(["Update check complete"]);
  });

  it("a failing check or install: failed, and the sequence goes on", async () => {
    core.handle("plugin:updater|check", () => {
      throw "update source unreachable";
    });
    const { statuses, done } = await sequence();
    expect(statuses).toEqual(["Update check failed"]);
    expect(done).toBe(true);
    expect(console.error).toHaveBeenCalledWith("[checkForUpdates] ", "update source unreachable");
  });

  it("an update is installed and the program relaunches; nothing after runs", async () => {
    core.handle("plugin:updater|check", () => ({ rid: 1, version: "1.13.0", currentVersion: "1.12.0" }));
    core.handle("plugin:updater|download_and_install", () => null);
    core.handle("plugin:process|restart", () => null);
    const statuses: string[] = [];
    let done = false;
    void runStartupSequence((s) => statuses.push(s), () => (done = true));
    await waitFor(() => expect(cmds()).toContain("plugin:process|restart"));
    await new Promise((r) => setTimeout(r, 20));
    expect(statuses).toEqual(["Installing update 1.13.0..."]);
    expect(done).toBe(false);
    expect(cmds()).not.toContain("maximize_window");
  });

  it("window failures are logged and the sequence still goes on", async () => {
    core.handle("plugin:window|set_size", () => {
      throw "no window";
    });
    core.handle("maximize_window", () => {
      throw "No main window found";
    });
    expect((await sequence()).done).toBe(true);
    expect(console.error).toHaveBeenCalledWith("[initialize] ", "No main window found");
  });
});

describe("SplashScreen", () => {
  it("shows Initializing... and moves to the sign-in no sooner than 3 s, replacing itself", async () => {
    vi.useFakeTimers();
    let where = "";
    function Where() {
      where = useLocation().pathname + useLocation().search;
      return null;
    }
    render(
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<SplashScreen />} />
          <Route path="/login" element={<p>sign-in</p>} />
        </Routes>
        <Where />
      </MemoryRouter>,
    );
    expect(screen.getByRole("status").textContent).toBe("Initializing...");
    expect(screen.getByAltText("Quendral")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(2900));
    expect(where).toBe("/");
    expect(cmds()).not.toContain("is_dev");
    await act(() => vi.advanceTimersByTimeAsync(200));
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(where).toBe("/login?nowarn=true");
  });
});

describe("What's New", () => {
  function db(content: string | null) {
    core.handle("plugin:app|version", () => "1.12.0");
    core.handle("plugin:sql|select", () => (content === null ? [] : [{ content }]));
  }

  it.each([
    ["never shown", null, true],
    ["shown for an older version", "1.11.0", true],
    ["already shown for this version", "1.12.0", false],
  ])("%s: opens %s", async (_, content, opens) => {
    db(content);
    render(<About />);
    if (opens) {
      expect(await screen.findByRole("dialog", { name: "What's New" })).toBeTruthy();
      const write = core.calls.find((c) => c.cmd === "plugin:sql|execute");
      expect(write?.args).toMatchObject({ query: "INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", values: ["last_whats_new", "1.12.0"] });
      expect(screen.getByText("e-IPO").tagName).toBe("B");
      expect(screen.getByText("Updates")).toBeTruthy();
      screen.getByText("OK").click();
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    } else {
      await waitFor(() => expect(cmds()).toContain("plugin:sql|select"));
      await new Promise((r) => setTimeout(r, 20));
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(cmds()).not.toContain("plugin:sql|execute");
    }
  });

  it("show-whats-new opens it again; a failing database leaves it closed", async () => {
    core.handle("plugin:app|version", () => "1.12.0");
    core.handle("plugin:sql|select", () => {
      throw "database is locked";
    });
    render(<About />);
    await waitFor(() => expect(core.listenerCount("show-whats-new")).toBe(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole("dialog")).toBeNull();
    core.emitNative("show-whats-new");
    expect(await screen.findByRole("dialog", { name: "What's New" })).toBeTruthy();
  });
});

// @vitest-environment jsdom
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useWorkspaceStore } from "../context/workspace/workspace";

import { ConfirmProvider } from "../components/common/confirm";
import { AuthProvider } from "../context/auth/auth_provider";
import { createFakeCore } from "../libraries/core_fake";
import { RouteErrorBoundary } from "../screens/error/internal_error";
import { AppRoutes, ROUTE_TABLE } from "./routes";
import { scaled } from "../test_support/wait";

// The screens load on demand; a busy machine may take a while to compile them the first time.
configure({ asyncUtilTimeout: scaled(15000) });
vi.setConfig({ testTimeout: 30000 });

let where = "";
function Where() {
  const l = useLocation();
  where = l.pathname + l.search;
  return null;
}

function at(path: string, children = <AppRoutes />) {
  return render(
    <AuthProvider>
<ConfirmProvider>
      <MemoryRouter initialEntries={[path]}>
        {children}
        <Where />
      </MemoryRouter>
    </ConfirmProvider>
</AuthProvider>,
  );
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("route table", () => {
  // The tab strip sends "/stock" without any workspace to the workspace page; give it one.
  beforeEach(() => {
    useWorkspaceStore.setState({
      workspaceData: [
        { id: "ws1", workspace_name: "Default Workspace", user_id: "", active: true, widget_layout: [], saved: true },
      ],
    });
  });
  it.each([
    ["/about", "About", null, {}],
    ["/login", "LoginScreen", "NotAuthLayout", {}],
    ["/forgot-password", "ForgotPasswordScreen", "NotAuthLayout", {}],
    ["/reset-password/budi/120", "ResetPasswordScreen", "NotAuthLayout", { userId: "budi", countdowntime: "120" }],
    ["/auth/device?device_status=NOT_IMPLEMENTED", "DeviceScreen", "NotAuthLayout", {}],
    ["/send-log", "SendLogScreen", "NotAuthLayout", {}],
    ["/send-log-otp/budi/30", "SendLogOtpScreen", "NotAuthLayout", { userId: "budi", countdowntime: "30" }],
    ["/send-log-success", "SendLogSuccessScreen", "NotAuthLayout", {}],
    ["/stock/abc", "StockScreen", "AppLayout", { workspace_id: "abc" }],
    ["/stock", "StockScreen", "AppLayout", {}],
    ["/mutual", "MutualScreen", "AppLayout", {}],
    ["/workspace", "WorkspacePage", "AppLayout", {}],
  ])("%s shows %s in %s", async (path, name, frame, params) => {
    const { container } = at(path);
    const shown = await waitFor(() => {
      const el = container.querySelector(`[data-screen="${name}"]`);
      if (!el) throw new Error(`no ${name}`);
      return el;
    });
    expect(JSON.parse(shown.getAttribute("data-params") ?? "{}")).toEqual(params);
    const frameEl = shown.closest("[data-frame]");
    expect(frameEl?.getAttribute("data-frame") ?? null).toBe(frame);
  });

  it("lists the paths in their order of matching", () => {
    expect(ROUTE_TABLE.map((r) => r.path)).toEqual([
      "/", "/about", "/login", "/forgot-password", "/reset-password/:userId/:countdowntime", "/auth/device",
      "/send-log", "/send-log-otp/:userId/:countdowntime", "/send-log-success", "/stock/:workspace_id", "/stock",
      "/mutual", "/workspace", "*",
    ]);
  });

  // The sign-in screen is found by its mark; the session-ended notice is its only dialog at start.
  const signIn = (c: HTMLElement) =>
    waitFor(() => {
      const el = c.querySelector('[data-screen="LoginScreen"]');
      if (!el) throw new Error("no sign-in screen");
      return el;
    });

  it("shows the session-ended notice only without nowarn=true", async () => {
    const first = at("/login");
    await signIn(first.container);
    expect(await screen.findByRole("dialog")).toBeTruthy();
    cleanup();
    const second = at("/login?nowarn=true");
    await signIn(second.container);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("sends an unknown path to the sign-in without the notice, after showing Not found", async () => {
    const { container } = at("/foo");
    expect(await screen.findByText("Not found")).toBeTruthy();
    await signIn(container);
    expect(where).toBe("/login?nowarn=true");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("internal error screen", () => {
  function Broken(): never {
    throw new Error("render failed");
  }

  it("replaces a failing screen, logs INTERNAL_ERROR and reloads to /stock", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    at(
      "/broken",
      <RouteErrorBoundary>
        <Broken />
      </RouteErrorBoundary>,
    );
    expect(screen.getByText("Internal application error")).toBeTruthy();
    expect(screen.getByText("Terjadi kesalahan, silahkan muat ulang halaman.")).toBeTruthy();
    expect(error.mock.calls.some((c) => c[0] === "INTERNAL_ERROR")).toBe(true);
    fireEvent.click(screen.getByText("RELOAD"));
    expect(where).toBe("/stock");
  });

  it("resets the application after confirmation, and stays when the database cannot be removed", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const core = createFakeCore();
    const uninstall = core.install();
    core.handle("plugin:webview|clear_all_browsing_data", () => null);
    core.handle("remove_app_db", () => {
      throw "database is locked";
    });
    core.handle("plugin:process|restart", () => null);
    at("/broken", <RouteErrorBoundary><Broken /></RouteErrorBoundary>);
    // Only the reset's own commands; the session provider reads its state on its own.
    const RESET = ["plugin:webview|clear_all_browsing_data", "remove_app_db", "plugin:process|restart"];
    const resetCalls = () => core.calls.map((c) => c.cmd).filter((c) => RESET.includes(c));

    fireEvent.click(screen.getByText("Reset aplikasi"));
    expect(screen.getByRole("dialog").textContent).toContain("Apakah anda yakin untuk mengatur ulang aplikasi?");
    fireEvent.click(screen.getByText("Batal"));
    expect(resetCalls()).toHaveLength(0);

    fireEvent.click(screen.getByText("Reset aplikasi"));
    fireEvent.click(screen.getByText("Ya, lanjutkan"));
    await waitFor(() => expect(error).toHaveBeenCalledWith("Failed to reset application database", "database is locked"));
    expect(resetCalls()).toEqual(["plugin:webview|clear_all_browsing_data", "remove_app_db"]);
    expect(screen.getByText("Internal application error")).toBeTruthy();

    core.handle("remove_app_db", () => null);
    fireEvent.click(screen.getByText("Reset aplikasi"));
    fireEvent.click(screen.getByText("Ya, lanjutkan"));
    await waitFor(() => expect(resetCalls().at(-1)).toBe("plugin:process|restart"));
    uninstall();
  });
});

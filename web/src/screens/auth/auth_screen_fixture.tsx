// Where every sign-in screen test starts: empty storage and auth stores, no toasts, a fresh fake
// core, a page loader that only writes down the pages asked for, and a quiet console.
import { cleanup, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, vi } from "vitest";

import { ConfirmProvider } from "../../components/common/confirm";
import { AuthProvider } from "../../context/auth/auth_provider";
import { setPageLoader } from "../../context/auth/page_load";
import { resetAuthStores } from "../../context/auth/test_tokens";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { locationProbe } from "../../test_support/location_probe";
import type { ToastCall } from "./toast_mock";

/** Call at the top of the test file; `toasts` is the file's hoisted toast recorder list. */
export function authScreenEachTest(toasts: ToastCall[]) {
  const core = fakeCoreEachTest();
  const loads: string[] = [];
  beforeEach(async () => {
    localStorage.clear();
    toasts.length = 0;
    await resetAuthStores();
    loads.length = 0;
    setPageLoader((url) => loads.push(url));
    for (const level of ["error", "info", "debug", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    setPageLoader(null);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return { core, loads };
}

/**
 * Draws `routes` at `path` inside the sign-in screens' providers; any other path shows "elsewhere".
 * `seen.path` follows the router.
 */
export function screenRouter() {
  const { Where, seen } = locationProbe();
  const show = (path: string, routes: ReactNode, confirm: { useDialog?: boolean } = {}) =>
    render(
      <AuthProvider>
        <ConfirmProvider useDialog={confirm.useDialog}>
          <MemoryRouter initialEntries={[path]}>
            <Routes>
              {routes}
              <Route path="*" element={<p>elsewhere</p>} />
            </Routes>
            <Where />
          </MemoryRouter>
        </ConfirmProvider>
      </AuthProvider>,
    );
  return { show, seen };
}

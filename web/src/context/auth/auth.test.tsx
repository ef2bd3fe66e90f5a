// @vitest-environment jsdom
import { act, cleanup, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAppServices } from "../app_services";
import { useDBPoolStore } from "../stores/db_pool_store";
import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { AuthProvider, useAuth, useSessionEndedSignOut } from "./auth_provider";
import { useNotifiedStockAlertStore } from "../stores/stock_alert_store";
import { useStockInit } from "../stores/stock_init_store";
import { keepTodaysAlerts, onSignedIn, onSignedOut, signInLoads, useAuthStore, type LoginAnswer } from "./auth_store";
import {
  isSessionExpired,
  useAccountStore,
  useAuthSession,
  useLoginStore,
  usePinValidationStore,
  usePrevSessionStore,
} from "./auth_stores";
import { setPageLoader } from "./page_load";
import { resetAuthStores, userToken } from "./test_tokens";
import { useUserInfo } from "./use_user_info";
import { decodeClaims, getAccountList, userInfoFromClaims, ACCOUNT_LETTERS_ALL } from "./user_info";

let core: FakeCore;
let uninstall = () => undefined as void;
let loads: Array<[string, boolean]> = [];

const TOKEN = userToken({ list_acc: ["0001B", "0001F", "0001T", "0001T"], preferred_username: "demo", user_cif: "C1" });

function signedInCore(userAccess = TOKEN) {
  core.handle("get_app_access_token", () => "app");
  core.handle("get_user_access_token", () => userAccess);
  core.handle("get_user_refresh_token", () => "refresh");
}

beforeEach(async () => {
  localStorage.clear();
  await resetAuthStores();
  core = createFakeCore();
  uninstall = core.install();
  core.handle("get_db_url", () => "sqlite:///tmp/test.db");
  core.handle("plugin:sql|load", () => "sqlite:///tmp/test.db");
  useDBPoolStore.setState({ DBConnectionPool: null } as never);
  loads = [];
  setPageLoader((url, replace) => loads.push([url, replace]));
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  uninstall();
  setPageLoader(null);
  vi.restoreAllMocks();
});

describe("saved user names", () => {
  it("keeps at most ten, never twice, and a removal makes room", () => {
    const s = () => useLoginStore.getState();
    for (let i = 0; i < 10; i++) s().addSavedUsername(`u${i}`);
    s().addSavedUsername("u3");
    s().addSavedUsername("eleventh");
    expect(s().usernames).toEqual(["u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"]);
    s().deleteSavedUsername("u4");
    s().addSavedUsername("eleventh");
    expect(s().usernames.at(-1)).toBe("eleventh");
    expect(s().usernames).toHaveLength(10);
    expect(JSON.parse(localStorage.getItem("login_store")!).state.usernames).toHaveLength(10);
  });
});

describe("user claims", () => {
  it("filters and de-duplicates accounts by their last letter per reader", async () => {
    signedInCore();
    expect(await getAccountList()).toEqual(["0001F", "0001T"]);
    const info = userInfoFromClaims(decodeClaims(TOKEN), ACCOUNT_LETTERS_ALL);
    expect(info.list_acc).toEqual(["0001B", "0001F", "0001T"]);
    expect(info.user_code).toBe("0001T");
    expect(info.preferred_username).toBe("demo");
  });

  it.each([
    ["two parts", "a.b"],
    ["a payload that is not JSON", "a.bm90IGpzb24.c"],
    ["a payload that is not an object", `a.${btoa("123")}.c`],
    ["an empty text", ""],
  ])("throws on %s", (_, token) => {
    expect(() => decodeClaims(token)).toThrow();
  });

  it("useUserInfo follows the window's token", () => {
    const { result } = renderHook(() => useUserInfo());
    expect(result.current).toBeNull();
    act(() => useAuthStore.setState({ userAccessToken: TOKEN }));
    expect(result.current?.list_acc).toEqual(["0001B", "0001F", "0001T"]);
  });
});

describe("initAuthState", () => {
  it("with all three tokens signs in with the first T account (B skipped) and clears the expiry", async () => {
    signedInCore(userToken({ list_acc: ["0009B", "0002M", "0002T", "0003T"] }));
    useAuthSession.getState().setIsExpired(true);
    useAccountStore.setState({ isFakeUserId: true });
    await useAuthStore.getState().initAuthState();
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "0002T", widgetUserId: "0002T", isFakeUserId: false });
    expect(useLoginStore.getState().authenticated).toBe(true);
    expect(isSessionExpired()).toBe(false);
    expect(core.calls.map((c) => c.cmd).filter((c) => c.startsWith("get_") && c.endsWith("token"))).toEqual([
      "get_app_access_token",
      "get_user_access_token",
      "get_user_refresh_token",
    ]);
  });

  it("a user without a T account gets empty current and widget accounts", async () => {
    signedInCore(userToken({ list_acc: ["0001F"] }));
    useAccountStore.setState({ currentUserId: "OLD", widgetUserId: "OLD" });
    await useAuthStore.getState().initAuthState();
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "", widgetUserId: "" });
  });

  it("a missing token clears the sign-in flag and raises nothing", async () => {
    core.handle("get_app_access_token", () => "app");
    core.handle("get_user_access_token", () => {
      throw "`user_access_token` not found in session";
    });
    core.handle("get_user_refresh_token", () => "refresh");
    useLoginStore.setState({ authenticated: true });
    await useAuthStore.getState().initAuthState();
    expect(useLoginStore.getState().authenticated).toBe(false);
    expect(useAuthStore.getState().userAccessToken).toBe("");
  });
});

describe("login", () => {
  const login = (answer: unknown) => {
    core.handle("login", () => answer);
    return useAuthStore.getState().login("johndoe", "secret");
  };

  it.each<[string, LoginAnswer | null, string, [string, boolean] | null]>([
    ["no answer", null, "Invalid response from API", null],
    [
      "202 REGISTER",
      { status: 202, message: "register first", data: { error: "REGISTER", additional_data: { deviceModel: "Pixel 8" } } },
      "register first",
      ["/auth/device?username=johndoe&device_status=REGISTER&device_model=Pixel%208", true],
    ],
    [
      "400 LIMIT_REGISTER_RETRY",
      { status: 400, message: "retry later", data: { error: "LIMIT_REGISTER_RETRY", additional_data: { countdown: 3723000 } } },
      "retry later",
      ["/auth/device?device_status=LIMIT_REGISTER_RETRY&countdown=3723000", true],
    ],
    [
      "400 LIMIT_DEVICES",
      { status: 400, message: "full", data: { error: "LIMIT_DEVICES", additional_data: { countdown: 5 } } },
      "full",
      ["/auth/device?device_status=LIMIT_DEVICES&countdown=5", true],
    ],
    [
      "429 locked",
      { status: 429, message: "Too Many", error: "locked", data: { error: "locked", error_description: "Akun terkunci 30 menit" } },
      "Akun terkunci 30 menit",
      null,
    ],
    ["401 wrong password", { status: 401, message: "Username atau password salah", error: "x", data: { error: "invalid_grant" } }, "Username atau password salah", null],
    ["200 with a device status not allowed", { status: 200, message: "not allowed", data: { device_status: "REGISTER" } }, "not allowed", ["/login?nowarn=true", false]],
  ])("%s fails with its message", async (_, answer, message, load) => {
    await expect(login(answer)).rejects.toThrow(new Error(message));
    expect(loads).toEqual(load ? [load] : []);
    expect(useLoginStore.getState().authenticated).toBe(false);
  });

  it("passes a thrown text on unchanged", async () => {
    core.handle("login", () => {
      throw "Error making request: connection refused";
    });
    await expect(useAuthStore.getState().login("a", "b")).rejects.toBe("Error making request: connection refused");
  });

  it("an accepted answer sets the first-PIN flag and the customer number, and re-reads the tokens", async () => {
    signedInCore();
    usePrevSessionStore.setState({ lastUserCif: "OLD" });
    usePinValidationStore.setState({ mustSetNewPin: false });
    const answer = await login({ status: 200, message: "ok", data: { device_status: "TRUSTED", new_user: 1, user_cif: "C1", list_acc: ["0001T"] } });
    expect(answer.data?.user_cif).toBe("C1");
    expect(usePinValidationStore.getState().mustSetNewPin).toBe(true);
    expect(usePrevSessionStore.getState().lastUserCif).toBe("C1");
    await waitFor(() => expect(useLoginStore.getState().authenticated).toBe(true));
    expect(useAccountStore.getState().currentUserId).toBe("0001T");

    await login({ status: 200, data: { device_status: "BYPASS", new_user: 0 } });
    expect(usePinValidationStore.getState().mustSetNewPin).toBe(false);
  });
});

describe("login ends signed in", () => {
  // The sign-in form moves on to the signed-in frame once login resolves, and that frame signs out
  // when it finds the flag unset: the tokens are read again before login resolves, however slowly.
  it("resolves only after the tokens are read again and the sign-in flag is set", async () => {
    signedInCore();
    let release = () => undefined as void;
    const held = new Promise<void>((resolve) => (release = resolve));
    core.handle("get_user_refresh_token", async () => {
      await held;
      return "refresh";
    });
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    let resolved = false;
    const signedIn = useAuthStore
      .getState()
      .login("u", "p")
      .then(() => {
        resolved = true;
        return useLoginStore.getState().authenticated;
      });
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "get_user_refresh_token")).toBe(true));
    // Everything else login does runs on answered promises: one turn of the loop settles it all.
    await new Promise((r) => setTimeout(r, 0));
    expect(resolved).toBe(false);
    release();
    expect(await signedIn).toBe(true);
  });
});

describe("after an accepted sign-in", () => {
  it("reloads the stock lists and brokers without waiting, and runs the registered work", async () => {
    signedInCore();
    for (const cmd of ["get_suspend_stock_list", "get_corporate_action_stock_list", "get_broker_list"]) core.handle(cmd, () => ({ data: [] }));
    core.handle("readfile_json", () => "[]");
    const later = vi.fn();
    const stop = onSignedIn(later);
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    await useAuthStore.getState().login("u", "p");
    stop();
    await waitFor(() => expect(later).toHaveBeenCalledTimes(1));
    const cmds = core.calls.map((c) => c.cmd);
    for (const cmd of ["get_suspend_stock_list", "readfile_json", "get_corporate_action_stock_list", "get_broker_list"]) expect(cmds).toContain(cmd);
  });

  it("the stock master load fills the store from the local table", async () => {
    core.handle("plugin:sql|select", (args) => {
      expect((args as { query: string }).query).toBe("SELECT * from all_stock");
      return [{ stockcode: "BBCA", stockname: "Bank Central Asia" }];
    });
    await signInLoads.get("stock master")!();
    expect(useStockInit.getState().allStock.map((r) => r.stockcode)).toEqual(["BBCA"]);
  });

  it("the price-movement memory keeps only the entries of the exchange's day of the user who signs in", () => {
    // 06:30 on 16 December in Jakarta, still the 15th on a machine at UTC: the day began at 17:00 UTC.
    const now = new Date("2026-12-15T23:30:00Z");
    const today = Date.parse("2026-12-15T17:00:01Z");
    const yesterday = Date.parse("2026-12-15T16:59:59Z");
    useNotifiedStockAlertStore.setState({
      notified: {
        budi: [
          { stockCode: "BBCA", upDown: "up", timestamp: today },
          { stockCode: "TLKM", upDown: "down", timestamp: yesterday },
        ],
        other: [{ stockCode: "ASII", upDown: "up", timestamp: today }],
      },
    });
    keepTodaysAlerts("budi", now);
    expect(useNotifiedStockAlertStore.getState().notified).toEqual({ budi: [{ stockCode: "BBCA", upDown: "up", timestamp: today }] });
  });
});

describe("logout", () => {
  it("sends OnLogoutEvent first, then clears the session and loads the sign-in with the flag", async () => {
    core.handle("logout", () => null);
    const cleared = vi.fn();
    const stop = onSignedOut(cleared);
    useLoginStore.setState({ authenticated: true, usernames: ["kept"] });
    useAccountStore.setState({ currentUserId: "0001T", widgetUserId: "0001T", previousUserId: "0002T", isFakeUserId: true });
    usePinValidationStore.setState({ pinAuthenticated: true });
    await useAuthStore.getState().logout(false);
    stop();
    const cmds = core.calls.map((c) => c.cmd);
    expect(cmds.indexOf("plugin:event|emit")).toBeLessThan(cmds.indexOf("logout"));
    expect(core.calls.find((c) => c.cmd === "plugin:event|emit")?.args).toEqual({ event: "OnLogoutEvent" });
    expect(useAccountStore.getState()).toMatchObject({ currentUserId: "", widgetUserId: "", previousUserId: "", isFakeUserId: false });
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(false);
    expect(useLoginStore.getState()).toMatchObject({ authenticated: false, usernames: ["kept"] });
    expect(cleared).toHaveBeenCalledTimes(1);
    expect(loads).toEqual([["/login?nowarn=false", false]]);
  });

  it("a failed logout command keeps every store as it was and reaches the caller", async () => {
    core.handle("logout", () => {
      throw "Session not initialized";
    });
    useLoginStore.setState({ authenticated: true });
    useAccountStore.setState({ currentUserId: "0001T" });
    usePinValidationStore.setState({ pinAuthenticated: true });
    await expect(useAuthStore.getState().logout()).rejects.toBe("Session not initialized");
    expect(useLoginStore.getState().authenticated).toBe(true);
    expect(useAccountStore.getState().currentUserId).toBe("0001T");
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(true);
    expect(loads).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Logout failed: ", "Session not initialized");
  });
});

describe("AuthProvider", () => {
  it("useAuth outside the provider throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useAuth())).toThrow("useAuth must be used within an AuthProvider");
  });

  it("reads the tokens on mount and gives the shell its sign-out (nowarn true) and account list", async () => {
    signedInCore();
    core.handle("logout", () => null);
    let services: ReturnType<typeof useAppServices> | null = null;
    let auth: ReturnType<typeof useAuth> | null = null;
    function Probe() {
      services = useAppServices();
      auth = useAuth();
      return null;
    }
    render(<AuthProvider><Probe /></AuthProvider>);
    await waitFor(() => expect(auth!.authenticated).toBe(true));
    expect(auth!.userAccessToken).toBe(TOKEN);
    expect(await services!.getAccountList()).toEqual(["0001F", "0001T"]);
    await services!.logout();
    expect(loads).toEqual([["/login?nowarn=true", false]]);
  });

  it("locks on show_pin_form and opens the PIN form on show_pin_form_immediately", async () => {
    signedInCore();
    render(<AuthProvider />);
    await waitFor(() => expect(core.listenerCount("show_pin_form_immediately")).toBe(1));
    usePinValidationStore.setState({ pinAuthenticated: true, openPinForm: false });
    core.emitNative("show_pin_form");
    await waitFor(() => expect(usePinValidationStore.getState().pinAuthenticated).toBe(false));
    expect(usePinValidationStore.getState().openPinForm).toBe(false);
    usePinValidationStore.setState({ pinAuthenticated: true });
    core.emitNative("show_pin_form_immediately");
    await waitFor(() => expect(usePinValidationStore.getState().openPinForm).toBe(true));
    expect(usePinValidationStore.getState().pinAuthenticated).toBe(false);
  });

  it("ExpiredLogout ends in the sign-in with the session-ended notice", async () => {
    signedInCore();
    core.handle("logout", () => null);
    function SignedInFrame() {
      useSessionEndedSignOut();
      return null;
    }
    useLoginStore.setState({ authenticated: true });
    render(<AuthProvider><SignedInFrame /></AuthProvider>);
    await waitFor(() => expect(core.listenerCount("ExpiredLogout")).toBe(1));
    await waitFor(() => expect(useAuthStore.getState().userAccessToken).toBe(TOKEN));
    expect(loads).toEqual([]);
    // Tokens gone on the native side: a re-read would not sign in again.
    core.handle("get_user_access_token", () => {
      throw "not found";
    });
    core.emitNative("ExpiredLogout");
    await waitFor(() => expect(loads).toEqual([["/login?nowarn=false", false]]));
    expect(isSessionExpired()).toBe(true);
    expect(core.calls.filter((c) => c.cmd === "logout")).toHaveLength(1);
  });

  it("a frame opened without a session signs out with the notice at once", async () => {
    core.handle("logout", () => null);
    function SignedInFrame() {
      useSessionEndedSignOut();
      return null;
    }
    render(<AuthProvider><SignedInFrame /></AuthProvider>);
    await waitFor(() => expect(loads).toEqual([["/login?nowarn=false", false]]));
  });
});

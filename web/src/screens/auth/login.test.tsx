// @vitest-environment jsdom
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { Route } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { addSignInLoad } from "../../context/auth/auth_store";
import { useIsDevStore, useLoginStore } from "../../context/auth/auth_stores";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { authScreenEachTest, screenRouter } from "./auth_screen_fixture";
import { LoginScreen } from "./login_screen";
import type { ToastCall } from "./toast_mock";
import { stylesheetsText, tabOrder } from "../../test_support/document";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("./toast_mock")).toastRecorder(toasts));


const { core } = authScreenEachTest(toasts);
const router = screenRouter();
const seen = router.seen;

const show = (path = "/login?nowarn=true") => router.show(path, <Route path="/login" element={<LoginScreen />} />, { useDialog: true });

const cmds = () => core.calls.map((c) => c.cmd);
const argsOf = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(async () => {
  useDBPoolStore.setState({ DBConnectionPool: null } as never);
  core.handle("is_dev", () => false);
  core.handle("get_is_uat", () => 0);
  core.handle("plugin:app|version", () => "1.12.0");
  core.handle("plugin:updater|check", () => null);
  core.handle("get_db_url", () => "sqlite:///t.db");
  core.handle("plugin:sql|load", () => "sqlite:///t.db");
  core.handle("plugin:sql|select", () => [{ content: "1.12.0" }]);
});

function fill(username: string, password: string, remember = false) {
  fireEvent.change(screen.getByLabelText("Username"), { target: { value: username } });
  fireEvent.change(screen.getByLabelText("Password"), { target: { value: password } });
  if (remember) fireEvent.click(screen.getByLabelText("Remember me"));
  fireEvent.click(screen.getByText("Login"));
}

describe("sign-in form", () => {
  it("empty fields show both messages and send nothing", async () => {
    show();
    fireEvent.click(screen.getByText("Login"));
    expect(await screen.findByText("Username is required")).toBeTruthy();
    expect(screen.getByText("Password is required")).toBeTruthy();
    expect(cmds()).not.toContain("login");
  });

  it("JohnDoe signs in as johndoe after the update check, is saved and remembered, and lands on /stock", async () => {
    core.handle("login", () => ({ status: 200, message: "ok", data: { device_status: "TRUSTED", new_user: 0 } }));
    show();
    fill("JohnDoe", "secret", true);
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(argsOf("login")).toEqual([{ username: "johndoe", password: "secret" }]);
    expect(cmds().indexOf("plugin:updater|check")).toBeLessThan(cmds().indexOf("login"));
    expect(useLoginStore.getState()).toMatchObject({ username: "johndoe", userid: "johndoe", usernames: ["johndoe"] });
  });

  it("waits for every load after a success; a failing one stops none of the others", async () => {
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    let release = () => undefined as void;
    const slow = vi.fn(() => new Promise<void>((r) => (release = r)));
    const failing = vi.fn(async () => {
      throw new Error("offline");
    });
    const stops = [addSignInLoad("slow", slow), addSignInLoad("failing", failing)];
    show();
    fill("u", "p");
    await waitFor(() => expect(slow).toHaveBeenCalled());
    expect(failing).toHaveBeenCalled();
    await new Promise((r) => setTimeout(r, 30));
    expect(seen.path).toBe("/login?nowarn=true");
    release();
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(useLoginStore.getState().usernames).toEqual(["u"]);
    stops.forEach((stop) => stop());
  });

  it("a NOT_IMPLEMENTED device goes on to the device notice", async () => {
    core.handle("login", () => ({ status: 200, data: { device_status: "NOT_IMPLEMENTED" } }));
    show();
    fill("a", "b");
    await waitFor(() => expect(seen.path).toBe("/auth/device?device_status=NOT_IMPLEMENTED"));
    expect(useLoginStore.getState()).toMatchObject({ username: "", userid: "a" });
  });

  it.each<[string, () => unknown, ToastCall]>([
    [
      "429 shows the error description",
      () => ({ status: 429, error: "locked", data: { error: "locked", error_description: "Akun terkunci selama 30 menit" } }),
      ["error", "Akun terkunci selama 30 menit", { closeButton: false }],
    ],
    [
      "a network failure",
      () => {
        throw "Error making request: error sending request";
      },
      ["error", "no internet connection", { closeButton: true }],
    ],
    [
      "maintenance",
      () => ({ status: 503, error: "x", message: "Server sedang MAINTENANCE" }),
      ["error", "Server sedang MAINTENANCE", { closeButton: false }],
    ],
    ["the streaming server", () => ({ status: 500, error: "x", message: "Error connecting to Streaming Server" }), ["error", "Error connecting to Streaming Server", undefined]],
    [
      "another thrown text",
      () => {
        throw "Service Unavailable";
      },
      ["error", "Service Unavailable", { closeButton: true }],
    ],
  ])("%s", async (_, answer, toast) => {
    core.handle("login", answer);
    show();
    fill("user", "pw");
    await waitFor(() => expect(toasts).toContainEqual(toast));
    // The password is cleared and the form is usable again.
    await waitFor(() => expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe(""));
    expect((screen.getByLabelText("Username") as HTMLInputElement).disabled).toBe(false);
    expect(seen.path).toBe("/login?nowarn=true");
  });

  it.each([
    ["a text countdown", { data: "sent" }, "/reset-password/user/60"],
    ["a countdown in ms", { data: { countdown: 120000 } }, "/reset-password/user/120"],
  ])("an expired password sends a code and opens the reset (%s)", async (_, otp, path) => {
    core.handle("login", () => {
      throw "Silahkan atur ulang password Anda untuk melanjutkan";
    });
    core.handle("send_otp", () => otp);
    show();
    fill("User", "pw");
    await waitFor(() => expect(seen.path).toBe(path));
    expect(argsOf("send_otp")).toEqual([{ user_id: "user" }]);
    expect(toasts).toContainEqual(["info", "Silahkan atur ulang password Anda untuk melanjutkan", { closeButton: false }]);
    expect(toasts).toContainEqual(["info", "Kode OTP berhasil dikirim ", undefined]);
  });

  it("Force update runs the update check again", async () => {
    core.handle("login", () => ({ status: 426, error: "x", message: "Force update" }));
    show();
    fill("u", "p");
    await waitFor(() => expect(argsOf("plugin:updater|check")).toHaveLength(2));
  });
});

describe("update check at sign-in", () => {
  const update = { rid: 7, version: "1.13.0", currentVersion: "1.12.0", date: "2026-12-01" };

  it("a found update must be installed: Ok only, install, success dialog, relaunch, no login", async () => {
    core.handle("plugin:updater|check", () => update);
    core.handle("plugin:updater|download_and_install", () => null);
    core.handle("plugin:process|restart", () => null);
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    show();
    fill("u", "p");
    const first = await screen.findByRole("dialog");
    expect(first.textContent).toContain("Update to v1.13.0");
    expect(first.textContent).toContain("Your application is out of date, please update to the latest version!");
    expect(screen.queryByText("Cancel")).toBeNull();
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(screen.getByRole("dialog").textContent).toContain("Update v1.13.0 installed successfully"));
    expect(argsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    expect(toasts).toContainEqual(["info", "Installing update v1.13.0 (2026-12-01)", { style: { width: 440 } }]);
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(cmds()).toContain("plugin:process|restart"));
    expect(cmds()).not.toContain("login");
  });

  it("a failed installation lets the sign-in go on", async () => {
    core.handle("plugin:updater|check", () => update);
    core.handle("plugin:updater|download_and_install", () => {
      throw "signature mismatch";
    });
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    show();
    fill("u", "p");
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(toasts).toContainEqual(["error", "Failed to install update v1.13.0", undefined]);
  });

  it("an unreachable update source lets the sign-in go on with a version-less toast", async () => {
    core.handle("plugin:updater|check", () => {
      throw "update source unreachable";
    });
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    show();
    fill("u", "p");
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(toasts).toContainEqual(["error", "Failed to install update", undefined]);
  });

  it("a development build never checks", async () => {
    core.handle("is_dev", () => true);
    core.handle("get_is_uat", () => 1);
    core.handle("set_is_uat", () => null);
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    show();
    const toggle = await screen.findByRole("combobox", { name: "environment" });
    await waitFor(() => expect(argsOf("set_is_uat")).toEqual([{ newValue: 1 }]));
    expect(useIsDevStore.getState().isDev).toBe(1);
    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole("option", { name: "MOCK" }));
    await waitFor(() => expect(argsOf("set_is_uat")).toEqual([{ newValue: 1 }, { newValue: -1 }]));
    expect(useIsDevStore.getState().isDev).toBe(-1);
    fill("u", "p");
    await waitFor(() => expect(seen.path).toBe("/stock"));
    expect(cmds()).not.toContain("plugin:updater|check");
  });
});

describe("the screen", () => {
  it("shows the version and opens the registration form from Create Account", async () => {
    core.handle("open_registration_page", () => null);
    show();
    expect(await screen.findByText("Version 1.12.0")).toBeTruthy();
    fireEvent.click(screen.getByText("Create Account"));
    await waitFor(() => expect(cmds()).toContain("open_registration_page"));
    expect(screen.queryByLabelText("environment")).toBeNull();
  });
});

describe("saved user names and the session-ended notice", () => {
  it("offers the saved names; a click fills the name and clears the password, x removes one", async () => {
    show();
    fireEvent.focus(screen.getByLabelText("Username"));
    expect(screen.getByRole("tooltip").textContent).toBe("No saved username");
    act(() => useLoginStore.setState({ usernames: ["alice", "bob"] }));
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "typed" } });
    fireEvent.click(screen.getByText("bob"));
    expect((screen.getByLabelText("Username") as HTMLInputElement).value).toBe("bob");
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.focus(screen.getByLabelText("Username"));
    fireEvent.click(screen.getAllByTitle("remove")[0]);
    expect(useLoginStore.getState().usernames).toEqual(["bob"]);
  });

  it("with the saved names shown, Tab from the user field goes to the password; the eye toggle is the page's icon", () => {
    useLoginStore.setState({ usernames: ["alice"] });
    show();
    const user = screen.getByLabelText("Username");
    fireEvent.focus(user);
    expect(screen.getByText("alice")).toBeTruthy();
    const order = tabOrder();
    expect(order[order.indexOf(user) + 1]).toBe(screen.getByLabelText("Password"));
    const toggle = screen.getByLabelText("show password");
    expect([toggle.textContent, toggle.querySelector("svg")?.getAttribute("data-icon")]).toEqual(["", "eye"]);
    fireEvent.click(toggle);
    expect(screen.getByLabelText("hide password").querySelector("svg")?.getAttribute("data-icon")).toBe("eye-slash");
  });

  it("the Login button's style classes each have a rule in the page's stylesheets", () => {
    show();
    const classes = [...screen.getByRole("button", { name: "Login" }).classList];
    expect(classes.length).toBeGreaterThan(0);
    const sheets = stylesheetsText();
    // A rule of the class itself, not only its :hover or :disabled states.
    expect(classes.filter((c) => !new RegExp(`\\.${c}\\s*(,[^{}]*)?\\{`).test(sheets))).toEqual([]);
  });

  it("a remembered name is filled in and ticks Remember me", () => {
    useLoginStore.setState({ username: "carol" });
    show();
    expect((screen.getByLabelText("Username") as HTMLInputElement).value).toBe("carol");
    expect((screen.getByLabelText("Remember me") as HTMLInputElement).checked).toBe(true);
  });

  it.each([
    ["/login", true],
    ["/login?nowarn=false", true],
    ["/login?nowarn=true", false],
  ])("%s shows the notice: %s", async (path, shown) => {
    show(path);
    expect(!!screen.queryByText("Akun Kovra+ kamu dikeluarkan")).toBe(shown);
    if (shown) {
      expect(screen.getByText("Sesi kamu di perangkat ini telah berakhir.")).toBeTruthy();
      fireEvent.click(screen.getByText("Login Kovra+"));
      expect(screen.queryByText("Akun Kovra+ kamu dikeluarkan")).toBeNull();
    }
  });
});

// @vitest-environment jsdom
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { Route } from "react-router";
import { describe, expect, it, vi } from "vitest";

import { authScreenEachTest, screenRouter } from "./auth_screen_fixture";
import { ForgotPasswordScreen } from "./forgot_password_screen";
import { meetsRequirements, ResetPasswordForm } from "../../components/auth/reset_password_form";
import { addSignInLoad } from "../../context/auth/auth_store";
import { ResetPasswordScreen } from "./reset_password_screen";
import { SendLogOtpScreen } from "./send_log_otp_screen";
import { SendLogScreen } from "./send_log_screen";
import { SendLogSuccessScreen } from "./send_log_success_screen";
import type { ToastCall } from "./toast_mock";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("./toast_mock")).toastRecorder(toasts));

const { core, loads } = authScreenEachTest(toasts);
const router = screenRouter();
const seen = router.seen;

function show(path: string, extra?: React.ReactNode) {
  router.show(
    path,
    <>
      <Route path="/forgot-password" element={<ForgotPasswordScreen />} />
      <Route path="/reset-password/:userId/:countdowntime" element={<ResetPasswordScreen />} />
      <Route path="/send-log" element={<SendLogScreen />} />
      <Route path="/send-log-otp/:userId/:countdowntime" element={<SendLogOtpScreen />} />
      <Route path="/send-log-success" element={<SendLogSuccessScreen />} />
      <Route path="/widget" element={extra} />
    </>,
  );
}

const argsOf = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });


describe("forgot password", () => {
  it("an empty name shows Username is mandatory and sends nothing", async () => {
    show("/forgot-password");
    fireEvent.click(screen.getByText("Kirim OTP"));
    expect(await screen.findByText("Username is mandatory")).toBeTruthy();
    expect(argsOf("send_otp")).toEqual([]);
  });

  it.each([
    ["a text answer waits 60 s", { data: "OTP sent" }, "/reset-password/Budi/60"],
    ["a countdown in ms", { data: { countdown: 90000 } }, "/reset-password/Budi/90"],
  ])("%s; the name is sent as typed", async (_, answer, path) => {
    core.handle("send_otp", () => answer);
    show("/forgot-password");
    type("Username", "Budi");
    fireEvent.click(screen.getByText("Kirim OTP"));
    await waitFor(() => expect(seen.path).toBe(path));
    expect(argsOf("send_otp")).toEqual([{ user_id: "Budi" }]);
    expect(toasts).toContainEqual(["info", "Kode OTP berhasil dikirim ", undefined]);
  });

  it.each([
    [{ message: "error decoding response body: EOF" }, "failed parsing server response"],
    [{ message: "User not found" }, "User not found"],
  ])("a failure shows its text", async (failure, text) => {
    core.handle("send_otp", () => {
      throw failure;
    });
    show("/forgot-password");
    type("Username", "x");
    fireEvent.click(screen.getByText("Kirim OTP"));
    await waitFor(() => expect(toasts).toContainEqual(["error", text, undefined]));
    expect(seen.path).toBe("/forgot-password");
  });
});

describe("reset form", () => {
  it.each([
    ["Abcdefg1!", true],
    ["abcdefgh", false],
    ["ABCDEFG1!", false],
    ["Abcdefgh!", false],
    ["Abcdefg12", false],
    ["Abc1.", false],
    ["Abcdefg1.", true],
  ])("%s meets the requirements: %s", (password, ok) => {
    expect(meetsRequirements(password)).toBe(ok);
  });

  async function submit(otp: string, password: string, confirm: string) {
    type("OTP Code", otp);
    type("New Password", password);
    type("Confirm New Password", confirm);
    fireEvent.click(screen.getByText("Submit"));
  }

  it.each([
    ["a 5-character code", "12345", "Abcdefg1!", "Abcdefg1!", "OTP code is required"],
    ["a 7-character code", "1234567", "Abcdefg1!", "Abcdefg1!", "Invalid input"],
    ["a short password", "123456", "Ab1!", "Ab1!", "New password is required"],
    ["two different passwords", "123456", "Abcdefg1!", "Abcdefg2!", "You need to enter the same password"],
    ["eight lower-case letters", "123456", "abcdefgh", "abcdefgh", "You need to fullfill all requirements"],
  ])("%s shows %s and sends nothing", async (_, otp, password, confirm, message) => {
    show("/reset-password/budi/0");
    await submit(otp, password, confirm);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(argsOf("reset_password_forgot")).toEqual([]);
  });

  it("the markers follow the new password", () => {
    show("/reset-password/budi/0");
    type("New Password", "abc1");
    const met = [...document.querySelectorAll("li[data-met]")].map((li) => li.getAttribute("data-met"));
    expect(met).toEqual(["0", "1", "0", "1", "0"]);
  });

  it("the resend waits for the countdown from the path, then restarts it from the answer", async () => {
    vi.useFakeTimers();
    core.handle("send_otp", () => ({ data: { countdown: 30000 } }));
    show("/reset-password/budi/2");
    const button = () => screen.getByText(/^Send OTP/) as HTMLButtonElement;
    expect(button().textContent).toContain("(2)");
    fireEvent.click(button());
    expect(argsOf("send_otp")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(2100));
    expect(button().disabled).toBe(false);
    fireEvent.click(button());
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(argsOf("send_otp")).toEqual([{ user_id: "budi" }]);
    expect(button().textContent).toContain("(30)");
  });

  it("a rejected code shows its message; a good one confirms and signs in again after 3 s", async () => {
    core.handle("reset_password_forgot", () => {
      throw { message: "OTP salah" };
    });
    show("/reset-password/budi/0");
    await submit("123456", "Abcdefg1!", "Abcdefg1!");
    await waitFor(() => expect(toasts).toContainEqual(["error", "OTP salah", undefined]));

    core.handle("reset_password_forgot", () => ({ status: 200 }));
    core.handle("login", () => ({ status: 200, data: { device_status: "TRUSTED" } }));
    core.handle("get_asmg_product_list", () => ({ data: [] }));
    core.handle("maximize_window", () => null);
    // The stock screen needs what every sign-in loads (price fractions, settled workspaces).
    let loadedBeforeStock: boolean | undefined;
    const stop = addSignInLoad("probe", async () => {
      loadedBeforeStock = seen.path !== "/stock";
    });
    await submit("123456", "Abcdefg1!", "Abcdefg1!");
    expect((await screen.findByRole("dialog")).textContent).toContain("Cool, your new password is saved!");
    fireEvent.click(screen.getByText("Ok"));
    await waitFor(() => expect(seen.path).toBe("/stock"), { timeout: 5000 });
    stop();
    expect(loadedBeforeStock).toBe(true);
    expect(argsOf("reset_password_forgot").at(-1)).toEqual({ otpcode: "123456", userid: "budi", password: "Abcdefg1!" });
    expect(argsOf("login")).toEqual([{ username: "budi", password: "Abcdefg1!" }]);
    expect(argsOf("get_asmg_product_list")).toEqual([{ clearCache: "1" }]);
    expect(toasts).toContainEqual(["success", "Berhasil Login!", expect.anything()]);
  }, 10000);

  it("a failed automatic sign-in leaves the user at the sign-in", async () => {
    core.handle("reset_password_forgot", () => ({ status: 200 }));
    core.handle("login", () => ({ status: 401, error: "x", message: "bad" }));
    show("/reset-password/budi/0");
    await submit("123456", "Abcdefg1!", "Abcdefg1!");
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(seen.path).toBe("/login?nowarn=true"), { timeout: 5000 });
    expect(toasts).toContainEqual(["error", "Terdapat masalah, mohon hubungi customer service!", expect.anything()]);
  }, 10000);

  it("in the widget form a success signs out", async () => {
    core.handle("reset_password_forgot", () => ({ status: 200 }));
    core.handle("logout", () => null);
    show("/widget", <ResetPasswordForm userId="budi" isWidget />);
    await submit("123456", "Abcdefg1!", "Abcdefg1!");
    fireEvent.click(await screen.findByText("Ok"));
    await waitFor(() => expect(loads).toEqual(["/login?nowarn=true"]));
    expect(argsOf("login")).toEqual([]);
  });
});

describe("log sending", () => {
  it("goes from the name to the code to the thank-you screen, reading the log file", async () => {
    core.handle("get_cargo_pkg_name", () => "kovraplus");
    core.handle("is_dev", () => false);
    core.handle("plugin:fs|read_file", () => btoa("line 1\nline 2\n"));
    show("/send-log");
    fireEvent.click(screen.getByText("Kirim OTP"));
    expect(await screen.findByText("Username is mandatory")).toBeTruthy();
    type("Username", "budi");
    fireEvent.click(screen.getByText("Kirim OTP"));
    await waitFor(() => expect(seen.path).toBe("/send-log-otp/budi/60"));
    type("OTP Code", "1234567");
    fireEvent.click(screen.getByText("Submit"));
    expect(await screen.findByText("Invalid input")).toBeTruthy();
    type("OTP Code", "123456");
    fireEvent.click(screen.getByText("Submit"));
    await waitFor(() => expect(seen.path).toBe("/send-log-success"));
    expect(argsOf("plugin:fs|read_file")).toEqual([{ path: "kovraplus.log", options: { baseDir: "AppLog" } }]);
    expect(screen.getByText("Terimakasih menggunakan Call Kovra+")).toBeTruthy();
    fireEvent.click(screen.getByText("Ok"));
    expect(seen.path).toBe("/login?nowarn=true");
  });

  it("a development build reads the -debug log; a failure is shown as a toast", async () => {
    core.handle("get_cargo_pkg_name", () => "kovraplus");
    core.handle("is_dev", () => true);
    core.handle("plugin:fs|read_file", () => {
      throw { message: "file not found" };
    });
    show("/send-log-otp/budi/0");
    type("OTP Code", "123456");
    fireEvent.click(screen.getByText("Submit"));
    await waitFor(() => expect(toasts).toContainEqual(["error", "file not found", expect.anything()]));
    expect(argsOf("plugin:fs|read_file")[0]).toMatchObject({ path: "kovraplus-debug.log" });
    expect(seen.path).toBe("/send-log-otp/budi/0");
  });
});

// Signed in as demo against the sandbox broker: a PIN-protected widget stays locked until the PIN
// is entered, a wrong PIN is refused with the broker's text, the right one (checked by the core
// against the sandbox's signature) unlocks it; the linked devices mark the device the program runs on.
// Signed out, a forgotten password is set anew with the code the broker writes to its log.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { invoke, launchBrowser, openPage, openSignIn, scaled, signIn, signInToStock, typePin, withSandbox } from "./support.mjs";

let browser;

// The code the broker wrote to its log for demo and `use`, waited for a few seconds.
async function codeFromLog(servers, use) {
  let code = "";
  for (const until = Date.now() + scaled(10000); Date.now() < until && !code; ) {
    code = servers.code("demo", use);
    if (!code) await new Promise((r) => setTimeout(r, 100));
  }
  assert.match(code, /^[0-9]{6}$/, "the broker wrote the code to its log");
  return code;
}

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

test("a PIN-protected widget is locked until the PIN, a wrong PIN is refused, and the devices mark this one", (t) =>
  withSandbox(t, browser, {}, async (shell) => {
    await signInToStock(shell);
    const header = shell.locator('[data-testid="layout-header"]');

    // The portfolio needs the PIN: its frame shows the placeholder and the PIN form opens.
    await header.getByRole("button", { name: "Account", exact: true }).first().click();
    await header.locator('[role="menu"]').last().getByRole("menuitem", { name: "Portfolio", exact: true }).first().click();
    const portfolio = shell.locator('[data-testid="widget-stk-portfolio"]');
    await portfolio.getByText("Widget Locked").waitFor();
    const form = await typePin(shell, "000000");
    await shell.locator("[data-sonner-toast]", { hasText: "PIN salah" }).first().waitFor();
    assert.equal(await form.isVisible(), true);
    assert.equal(await portfolio.getByText("Widget Locked").isVisible(), true);

    await shell.waitForFunction(() => [...document.querySelectorAll('[data-testid="pin-circle"]')].every((c) => c.getAttribute("data-filled") === "0"));
    await shell.keyboard.type("123456");
    await form.waitFor({ state: "detached" });
    await portfolio.getByText("Widget Locked").waitFor({ state: "detached" });

    // The devices of the login: this desktop is marked as the one the program runs on.
    await header.getByRole("button", { name: "Settings", exact: true }).first().click();
    await header.locator('[role="menu"]').last().getByRole("menuitem", { name: "Perangkat Terhubung", exact: true }).first().click();
    const current = shell.locator('[data-testid="linked-device"]', { hasText: "Perangkat ini" });
    await current.waitFor();
    assert.equal(await current.count(), 1);
    assert.equal(await current.locator('.kp-device-icon[data-icon="desktop"]').count(), 1);
    assert.ok((await shell.locator('[data-testid="linked-device"]').count()) >= 2, "the demo data's phone is listed too");
  }));

test("Change PIN by the code from the broker's log: the old PIN is refused afterwards, the new one unlocks", (t) =>
  withSandbox(t, browser, {}, async (shell, _context, servers) => {
    await signInToStock(shell);
    const header = shell.locator('[data-testid="layout-header"]');
    await header.getByRole("button", { name: "Settings", exact: true }).first().click();
    await header.getByRole("button", { name: /^Security/ }).first().click();
    await header.locator('[role="menu"]').last().getByRole("menuitem", { name: "Change PIN", exact: true }).first().click();
    const widget = shell.locator('[data-testid="widget-stk-setting-reset-pin"]');
    await widget.locator("#reset-pin-otp").waitFor();

    const code = await codeFromLog(servers, "PIN reset");
    await widget.locator("#reset-pin-otp").fill(code);
    await widget.getByRole("button", { name: "Submit" }).click();
    await widget.locator("#reset-pin-repeat").waitFor();
    await widget.locator("#reset-pin-new").fill("654321");
    await widget.locator("#reset-pin-repeat").fill("654321");
    await widget.getByRole("button", { name: "Submit" }).click();
    await shell.getByText("Cool, your new PIN is saved!").waitFor();
    await shell.getByRole("button", { name: "Ok", exact: true }).click();
    await widget.waitFor({ state: "detached" });

    await shell.locator('[data-testid="lock-button"]').click();
    const form = await typePin(shell);
    await shell.locator("[data-sonner-toast]", { hasText: "PIN salah" }).first().waitFor();
    await shell.waitForFunction(() => [...document.querySelectorAll('[data-testid="pin-circle"]')].every((c) => c.getAttribute("data-filled") === "0"));
    await shell.keyboard.type("654321");
    await form.waitFor({ state: "detached" });
  }));

test("a forgotten password is set anew by the code from the broker's log: the new one signs in, the old one is refused", (t) =>
  withSandbox(t, browser, {}, async (shell, context, servers) => {
    const newPassword = "Quendral#2026";
    // The application token the program holds is one of an earlier test's broker.
    const panel = await openPage(context);
    assert.equal((await invoke(panel, "fetch_app_access_token")).ok, true);
    await panel.close();
    await openSignIn(shell);
    await shell.getByText("Forgot password?", { exact: true }).click();
    await shell.waitForSelector('[data-screen="ForgotPasswordScreen"]');
    await shell.locator("#forgot-username").fill("demo");
    await shell.getByRole("button", { name: "Kirim OTP" }).click();
    await shell.waitForSelector('[data-screen="ResetPasswordScreen"]');

    const code = await codeFromLog(servers, "password reset");
    await shell.locator("#reset-otp").fill(code);
    await shell.locator("#reset-password").fill(newPassword);
    await shell.locator("#reset-confirm").fill(newPassword);
    await shell.getByRole("button", { name: "Submit" }).click();
    await shell.getByText("Cool, your new password is saved!").waitFor();
    await shell.getByRole("button", { name: "Ok", exact: true }).click();
    // The screen signs in with the new password by itself.
    await shell.waitForSelector('[data-frame="AppLayout"]');

    await shell.locator('[data-testid="account-selector"]').click();
    await shell.locator(".kp-logout").click();
    await shell.waitForSelector('[data-screen="LoginScreen"]');
    await signIn(shell, "demo", "demo123");
    await shell.locator("[data-sonner-toast]", { hasText: "Username atau password salah" }).first().waitFor();
    assert.equal(await shell.locator('[data-frame="AppLayout"]').count(), 0);
    await signIn(shell, "demo", newPassword);
    await shell.waitForSelector('[data-frame="AppLayout"]');
  }));

// The page in Chromium against the real core over its loopback transport. Each case drives the
// page's call module through its check panel ("?e2e=1"), so every call goes the way the page's own
// code goes: core.ts, the socket, the core's dispatcher and back.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import {
  base,
  emit,
  invoke,
  launchBrowser,
  listen,
  openPage,
  openSignIn,
  origin,
  scaled,
  signIn as signInAs,
  signInToStock,
  startSandbox,
  withSandbox,
} from "./support.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const heard = (page) => page.$$eval("#core-heard li", (items) => items.map((li) => li.textContent));

async function waitHeard(page, expected) {
  try {
    await page.waitForFunction(
      (want) => [...document.querySelectorAll("#core-heard li")].map((li) => li.textContent).join("\n") === want,
      expected.join("\n"),
      { timeout: scaled(10000) },
    );
  } catch {
    // The comparison below shows what did arrive.
  }
  assert.deepEqual(await heard(page), expected);
}

test("the page invokes a command through its call module and shows the answer", async () => {
  const context = await browser.newContext();
  try {
    const page = await openPage(context);
    assert.deepEqual(await invoke(page, "get_cargo_pkg_name"), { ok: true, value: "kovraplus" });
    assert.deepEqual(await invoke(page, "is_dev", {}), { ok: true, value: false });
  } finally {
    await context.close();
  }
});

test("a rejected command's error value arrives as the command gave it", async () => {
  const context = await browser.newContext();
  try {
    const page = await openPage(context);
    assert.deepEqual(await invoke(page, "no_such_command"), { ok: false, value: "Command no_such_command not found" });
    assert.deepEqual(await invoke(page, "emit_state_sync", { eventName: "a b", payload: 1 }), {
      ok: false,
      value: "invalid event name `a b`: only letters, digits, '-', '/', ':' and '_' are allowed",
    });
    const missing = await invoke(page, "refresh_window", {});
    assert.equal(missing.ok, false);
    assert.match(missing.value, /^invalid args `label` for command `refresh_window`: /);

    // A record, not a text: the fetch layer's error value for a port where nothing listens.
    const refused = await invoke(page, "fetch_url_as_base64", { url: "http://127.0.0.1:9/" });
    assert.equal(refused.ok, false);
    assert.equal(typeof refused.value, "object");
    assert.equal(typeof refused.value.message, "string");
    assert.ok(refused.value.message.length > 0);
  } finally {
    await context.close();
  }
});

test("emit from one page reaches the others and the sender; emitTo only its label", async () => {
  const context = await browser.newContext();
  try {
    const main = await openPage(context);
    const sub = await openPage(context, "sub-1");
    for (const page of [main, sub]) {
      await listen(page, "RefreshPosition");
      await listen(page, "focusWidget");
    }

    await emit(sub, "RefreshPosition");
    await waitHeard(main, ["RefreshPosition null"]);
    await waitHeard(sub, ["RefreshPosition null"]);

    await emit(main, "focusWidget", { id: "stk-buy-order" }, "sub-1");
    await emit(main, "RefreshPosition", { from: "main" });
    await waitHeard(sub, ["RefreshPosition null", 'focusWidget {"id":"stk-buy-order"}', 'RefreshPosition {"from":"main"}']);
    await waitHeard(main, ["RefreshPosition null", 'RefreshPosition {"from":"main"}']);
  } finally {
    await context.close();
  }
});

test("a native event reaches every page that listens", async () => {
  const context = await browser.newContext();
  try {
    const main = await openPage(context);
    const sub = await openPage(context, "sub-2");
    const deaf = await openPage(context, "sub-3");
    await listen(main, "SystemHealth");
    await listen(sub, "SystemHealth");
    await listen(deaf, "online-status");

    const health = { cpu_usage: 12.5, used_memory: 1, total_memory: 4, memory_percentage: 0.25 };
    assert.deepEqual(await invoke(deaf, "emit_state_sync", { eventName: "SystemHealth", payload: health }), {
      ok: true,
      value: null,
    });
    // The program's own health monitor sends "SystemHealth" too, and its online monitor
    // "online-status": only this event's line is looked for.
    const line = `SystemHealth ${JSON.stringify(health)}`;
    for (const page of [main, sub]) {
      await page.waitForFunction(
        (want) => [...document.querySelectorAll("#core-heard li")].some((li) => li.textContent === want),
        line,
        { timeout: scaled(10000) },
      );
    }
    assert.deepEqual((await heard(deaf)).filter((h) => h.startsWith("SystemHealth")), []);
  } finally {
    await context.close();
  }
});

test("each notice a page emits is stored as its own row and announced to every page", async () => {
  const context = await browser.newContext();
  try {
    const main = await openPage(context);
    const sub = await openPage(context, "sub-4");
    await listen(main, "NewNotification");
    await listen(sub, "NewNotification");
    // The runner's desktop may have no notification service: the notice is stored all the same.
    const notice = { title: "Half Day Recap", body: '<img src="http://127.0.0.1:9/x.png">Session 1 recap is available' };
    for (let i = 0; i < 2; i++) {
      assert.deepEqual(await invoke(sub, "emit_notification", { payload: notice }), { ok: true, value: null });
    }
    const line = `NewNotification ${JSON.stringify(notice)}`;
    await waitHeard(main, [line, line]);
    await waitHeard(sub, [line, line]);

    const db = (await invoke(main, "get_db_url")).value;
    assert.equal((await invoke(main, "plugin:sql|load", { db })).ok, true);
    const rows = await invoke(main, "plugin:sql|select", {
      db,
      query: "SELECT title, body FROM notifications WHERE title = $1",
      values: [notice.title],
    });
    assert.deepEqual(rows, { ok: true, value: [notice, notice] });
    const refused = await invoke(main, "emit_notification", { payload: { title: "no body" } });
    assert.equal(refused.ok, false);
    assert.match(refused.value, /^invalid args `payload` for command `emit_notification`: /);
  } finally {
    await context.close();
  }
});

test("without the token the core serves nothing and opens no socket", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const bare = await page.goto(`${origin}/?e2e=1`);
    assert.equal(bare.status(), 403);
    const wrong = await page.goto(`${origin}/?e2e=1&token=${"0".repeat(64)}`);
    assert.equal(wrong.status(), 403);

    const own = await openPage(context);
    const socket = await own.evaluate(
      (path) =>
        new Promise((resolve) => {
          const ws = new WebSocket(`ws://${location.host}${path}?token=${"1".repeat(64)}`);
          ws.onopen = () => resolve("open");
          ws.onerror = () => resolve("refused");
        }),
      "/__kovraplus/socket",
    );
    assert.equal(socket, "refused");
  } finally {
    await context.close();
  }
});

// The program's log file: under one of the XDG folders the runner gave the program.
async function logFiles() {
  const { readdir } = await import("node:fs/promises");
  const { join } = await import("node:path");
  const found = [];
  async function walk(dir, depth) {
    if (depth > 6) return;
    let entries = [];
    try {
      entries = await readdir(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const path = join(dir, e.name);
      if (e.isDirectory()) await walk(path, depth + 1);
      else if (e.name.endsWith(".log")) found.push(path);
    }
  }
  for (const name of ["XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"]) {
    if (process.env[name]) await walk(process.env[name], 0);
  }
  return found;
}

async function waitForLogLine(marker) {
  const { readFile } = await import("node:fs/promises");
  for (const until = Date.now() + scaled(10000); Date.now() < until; ) {
    for (const file of await logFiles()) {
      const text = await readFile(file, "utf8");
      if (text.includes(marker)) return text;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`no log file holds ${marker}; files: ${(await logFiles()).join(", ")}`);
}

test("console.log writes only its first argument to the native log, and the page console shows both", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const shown = [];
    page.on("console", (m) => shown.push(m.text()));
    await page.goto(base);
    await page.waitForFunction(() => document.body.dataset.ready === "1");
    const mark = `bridge-${Date.now()}`;
    await page.evaluate((m) => {
      console.log(`${m}-first`, `${m}-second`);
      console.warn(`${m}-warn`);
    }, mark);
    const text = await waitForLogLine(`${mark}-first`);
    assert.ok(!text.includes(`${mark}-second`), "the second argument reached the native log");
    assert.ok(!text.includes(`${mark}-warn`), "console.warn reached the native log");
    assert.ok(shown.includes(`${mark}-first ${mark}-second`), `page console: ${shown.join(" | ")}`);
  } finally {
    await context.close();
  }
});

test("the page starts on the splash and goes to the sign-in; the offline overlay shows without the market server", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(base);
    await page.waitForFunction(() => location.pathname === "/login" && location.search === "?nowarn=true");
    await page.waitForSelector('[data-screen="LoginScreen"]');
    await page.waitForSelector("text=You are disconnected");
    // A right click shows no menu and Ctrl+F opens no find bar: both are cancelled in the page.
    const cancelled = await page.evaluate(() => {
      const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(menu);
      const find = new KeyboardEvent("keydown", { key: "f", keyCode: 70, ctrlKey: true, bubbles: true, cancelable: true });
      window.dispatchEvent(find);
      return [menu.defaultPrevented, find.defaultPrevented];
    });
    assert.deepEqual(cancelled, [true, true]);
  } finally {
    await context.close();
  }
});

test("F3, Ctrl+F and Ctrl+P are cancelled everywhere; Backspace only outside text fields", async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`${base}&e2e=1`);
    await page.waitForSelector("#core-cmd");
    // Listens after the document's own handlers and notes whether each key's default was cancelled.
    await page.evaluate(() => {
      window.__keys = [];
      window.addEventListener("keydown", (e) => window.__keys.push(`${e.key}:${e.defaultPrevented}`));
    });
    const pressed = async (selector, keys) => {
      await page.evaluate(() => (window.__keys = []));
      if (selector) await page.focus(selector);
      else await page.evaluate(() => document.activeElement?.blur());
      for (const key of keys) await page.keyboard.press(key);
      return page.evaluate(() => window.__keys.filter((k) => !k.startsWith("Control:")));
    };
    assert.deepEqual(await pressed("#core-cmd", ["F3", "Control+f", "Control+p"]), ["F3:true", "f:true", "p:true"]);
    assert.deepEqual(await pressed(null, ["F3", "Control+f", "Control+p"]), ["F3:true", "f:true", "p:true"]);
    await page.fill("#core-cmd", "abc");
    assert.deepEqual(await pressed("#core-cmd", ["End", "Backspace"]), ["End:false", "Backspace:false"]);
    assert.equal(await page.inputValue("#core-cmd"), "ab");
    assert.deepEqual(await pressed("#core-invoke", ["Backspace"]), ["Backspace:true"]);
    assert.deepEqual(await pressed(null, ["Backspace"]), ["Backspace:true"]);
  } finally {
    await context.close();
  }
});

test("two pages keep a shared store in step, a new page takes over its state and storage keeps it", async () => {
  const context = await browser.newContext();
  const state = (page) => page.textContent("#store-trade-done");
  const until = (page, want) =>
    page.waitForFunction((w) => document.querySelector("#store-trade-done").textContent === w, want, { timeout: scaled(10000) });
  try {
    const main = await openPage(context);
    await settleChannel(main);
    assert.equal(await state(main), "off");
    await main.click("#store-toggle");
    await until(main, "on");

    const sub = await openPage(context, "sub-1");
    await until(sub, "on");
    await sub.click("#store-toggle");
    await until(main, "off");
    await main.click("#store-toggle");
    await until(sub, "on");

    await sub.close();
    await main.close();
    const later = await openPage(context, "sub-2");
    await settleChannel(later);
    assert.equal(await state(later), "on");
    const stored = await later.evaluate(() => JSON.parse(localStorage.getItem("alert_state")));
    assert.equal(stored.version, 0);
    assert.equal(stored.state.alertTradeDoneEnable, true);
  } finally {
    await context.close();
  }
});

// A page leads a shared store's channel after 100 ms without an answer.
async function settleChannel(page) {
  await page.waitForTimeout(200);
}

// ---------------------------------------------------------------- sign-in against the sandbox broker

test("sign-in against the sandbox broker: every failure shows its text, demo lands on /stock and is saved", (t) =>
  withSandbox(t, browser, {}, async (page) => {
    await openSignIn(page);
    await page.waitForFunction(() => location.pathname === "/login" && location.search === "?nowarn=true");
    const signIn = (username, password) => signInAs(page, username, password);
    const toast = (text) => page.waitForSelector(`[data-sonner-toast] >> text=${text}`);

    await signIn("demo", "wrong");
    await toast("Username atau password salah");
    assert.equal(await page.inputValue("#login-password"), "");

    await signIn("locked", "demo123");
    await toast("Akun kamu terkunci sementara. Silakan coba lagi dalam 30 menit.");

    await signIn("DEMO", "demo123");
    await page.waitForFunction(() => location.pathname === "/stock");

    // Back at the sign-in the saved name is offered.
    await page.goto(`${origin}/login?nowarn=true`);
    await page.hover("#login-username");
    await page.waitForSelector('[role="tooltip"] >> text=demo');
    // The saved names are picked with the pointer: Tab goes from the user name to the password.
    await page.focus("#login-username");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "login-password");
    // The visibility toggle is drawn from the page's icons, not from a font's emoji.
    assert.equal(await page.locator('button[aria-label="show password"] svg').count(), 1);
    const login = await page.$eval('button[type="submit"]', (b) => getComputedStyle(b).backgroundColor);
    assert.notEqual(login, "rgba(0, 0, 0, 0)", "the Login button has its own colours");

    await signIn("newdevice", "demo123");
    await page.waitForFunction(() => location.pathname === "/auth/device");
    const query = await page.evaluate(() => Object.fromEntries(new URLSearchParams(location.search)));
    assert.equal(query.device_status, "REGISTER");
    assert.equal(query.username, "newdevice");
    await page.waitForSelector('[role="dialog"] >> text=Verifikasi Perangkat');

    for (const [username, status, headline] of [
      ["devicelimit", "LIMIT_DEVICES", "Perangkat Terdaftar Sudah Penuh"],
      ["retrylimit", "LIMIT_REGISTER_RETRY", "Verifikasi Gagal"],
      ["notrusted", "NOT_IMPLEMENTED", "Aktifkan Trusted Device"],
    ]) {
      await page.goto(`${origin}/login?nowarn=true`);
      await signIn(username, "demo123");
      await page.waitForFunction((s) => new URLSearchParams(location.search).get("device_status") === s, status);
      await page.waitForSelector(`[role="dialog"] >> text=${headline}`);
    }
    // The sign-in of a customer without a trusted device has succeeded: the notice leads on.
    await page.click("text=Saya Mengerti");
    await page.waitForFunction(() => location.pathname === "/stock");
  }));

test("signed in as demo: a widget opened from a menu is on the canvas and comes back after a reload", async (t) => {
  const servers = await startSandbox();
  if (servers.missing) {
    t.skip(`no sandbox broker at ${servers.missing}`);
    return;
  }
  const context = await browser.newContext({ viewport: { width: 1366, height: 860 } });
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(scaled(30000));
    // A user without any workspace is led to the workspace page first; a blank one leads back.
    await signInToStock(page);

    const header = page.locator('[data-testid="layout-header"]');
    await header.locator('button.kp-menu-item:has-text("Quote")').first().click();
    await header.locator('[role="menu"] button[role="menuitem"]:text-is("Order Book")').click();
    // An order book takes a suffix of its own, so several can be open.
    const widget = '[data-screen="StockScreen"] [data-testid^="widget-stk-order-book-"]';
    await page.waitForSelector(widget);
    const opened = await page.getAttribute(widget, "data-testid");
    // The active workspace keeps the new frame in storage before the page goes; a reload sooner
    // would test the reload's race with that, not what comes back.
    await page.waitForFunction((id) => {
      const kept = JSON.parse(localStorage.getItem("workspace-data") ?? "null")?.state?.workspaceData ?? [];
      return kept.some((w) => w.active && w.widget_layout.some((r) => `widget-${r.id}` === id));
    }, opened);

    await page.reload();
    await page.waitForSelector('[data-screen="StockScreen"]');
    await page.waitForSelector(`[data-screen="StockScreen"] [data-testid="${opened}"]`);
  } finally {
    await context.close();
    await servers.stop();
  }
});

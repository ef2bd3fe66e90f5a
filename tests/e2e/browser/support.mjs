// What the browser test files share: Chromium, pages on the core's loopback transport, the sandbox
// broker with its market-data server, and the way to the signed-in frame.
//
// ./run gives KOVRAPLUS_URL (the transport's address with its token), KOVRAPLUS_CHROMIUM and
// KOVRAPLUS_BINARY (the program, whose build folder also holds the sandbox broker).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { after, before } from "node:test";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

// Every bound of a wait in these files is on the one time scale of the tests.
const scale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) > 0 ? Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) : 1;
export const scaled = (ms) => ms * scale;

/** An amount as the page writes it: whole, with "." between thousands. */
export const thousands = (n) => String(Math.trunc(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");

export const base = process.env.KOVRAPLUS_URL;
if (!base) throw new Error("KOVRAPLUS_URL is not set: start the tests with tests/e2e/browser/run");
export const origin = new URL(base).origin;
export const token = new URL(base).searchParams.get("token");

export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.KOVRAPLUS_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // Root in a container: Chromium's own sandbox cannot start.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", ...extraArgs],
  });
}

/** A page on the core's check panel ("?e2e=1"), as the window `label` when one is given. */
export async function openPage(context, label) {
  const page = await context.newPage();
  page.setDefaultTimeout(scaled(60000));  // a two-core machine under load; a pass never waits for it
  const response = await page.goto(`${base}&e2e=1${label ? `&label=${label}` : ""}`);
  assert.equal(response.status(), 200);
  await page.waitForSelector("#core-check");
  return page;
}

// Invokes through the panel and waits for that call's answer.
export async function invoke(page, cmd, args) {
  const answers = Number(await page.getAttribute("#core-result", "data-answers"));
  await page.fill("#core-cmd", cmd);
  await page.fill("#core-args", args === undefined ? "" : JSON.stringify(args));
  await page.click("#core-invoke");
  await page.waitForFunction(
    (n) => Number(document.querySelector("#core-result").dataset.answers) > n,
    answers,
  );
  const state = await page.getAttribute("#core-result", "data-state");
  const text = await page.textContent("#core-result");
  return { ok: state === "ok", value: JSON.parse(text) };
}

// Emits through the panel (to every page, or to `target`'s label) and waits for it to be sent.
export async function emit(page, event, payload, target = "") {
  const answers = Number(await page.getAttribute("#core-emitted", "data-answers"));
  await page.fill("#core-emit-event", event);
  await page.fill("#core-emit-payload", payload === undefined ? "" : JSON.stringify(payload));
  await page.fill("#core-emit-target", target);
  await page.click("#core-emit");
  await page.waitForFunction((n) => Number(document.querySelector("#core-emitted").dataset.answers) > n, answers);
  assert.equal(await page.textContent("#core-emitted"), "sent");
}

export async function listen(page, event) {
  const count = Number(await page.getAttribute("#core-listening", "data-count"));
  await page.fill("#core-listen-event", event);
  await page.click("#core-listen");
  await page.waitForFunction((n) => Number(document.querySelector("#core-listening").dataset.count) > n, count);
  assert.doesNotMatch(await page.textContent("#core-listening"), /refused/);
}

// ---------------------------------------------------------------- the sandbox broker

// The sandbox broker and the market-data server at the sandbox deployment's addresses (./run picks
// free ports and gives them to the program too), made from the same build as the program (it trusts
// that build's test PKI). Ones already running are used.
const SANDBOX_PORT = Number(process.env.KOVRAPLUS_SANDBOX_GATEWAY_PORT || 8443);
export const MARKET_PORT = Number(process.env.KOVRAPLUS_SANDBOX_MARKET_DATA_PORT || 18222);
// The market-data server's client port, which the simulated market publishes on.
const MARKET_CLIENT_PORT = Number(process.env.KOVRAPLUS_SANDBOX_MARKET_CLIENT_PORT || 18223);
const PUSH_PORT = Number(process.env.KOVRAPLUS_SANDBOX_PUSH_PORT || 8446);
const PUSH_CONNECTION_PORT = Number(process.env.KOVRAPLUS_SANDBOX_PUSH_CONNECTION_PORT || 5228);
// The simulated market's seed: the same ticks every run.
const MARKET_SEED = 7;

async function portOpen(port) {
  const { connect } = await import("node:net");
  return new Promise((resolve) => {
    const socket = connect({ host: "127.0.0.1", port });
    socket.setTimeout(1000);
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("timeout", () => {
      socket.destroy();
      resolve(false);
    });
    socket.once("error", () => resolve(false));
  });
}

async function waitPort(port, child, what) {
  for (const until = Date.now() + scaled(30000); Date.now() < until; ) {
    if (await portOpen(port)) return;
    if (child.exitCode !== null) throw new Error(`${what} ended early`);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} did not start`);
}

/**
 * Starts what is not running yet; `missing` names the broker program when this build has none.
 * With `market` the broker also runs the simulated market, its clock pinned open, publishing on
 * the market-data server, which then starts first. `featureConfig` ({NAME: value}) replaces those
 * settings of the feature configuration it serves; `gatewayPort` puts the broker on another port than
 * the program's (a flow's own relay then stands between them). With `push` the push service runs
 * too, on the ports of ./run, before the broker (which sends its notices there). `brokerArgs` are
 * further arguments of the broker (["--funds", "1000"]). `stop()` ends what it started.
 */
export async function startSandbox({ market = false, push = false, featureConfig = {}, gatewayPort = SANDBOX_PORT, brokerArgs = [] } = {}) {
  let log = "";
  const { spawn } = await import("node:child_process");
  const { existsSync, mkdtempSync, writeFileSync, rmSync } = await import("node:fs");
  const { dirname, join } = await import("node:path");
  const { tmpdir } = await import("node:os");
  const build = dirname(process.env.KOVRAPLUS_BINARY || new URL("../../../build/kovraplus", import.meta.url).pathname);
  const sandbox = join(build, "sandbox", "kovraplus_sandbox");
  const children = [];
  // Resolves once every server it started has ended, so the next test's port check cannot see a
  // server that is still going away (and then start none).
  const stop = () =>
    Promise.all(
      children.map(
        (c) =>
          new Promise((resolve) => {
            if (c.exitCode !== null || c.signalCode !== null) return resolve();
            const hard = setTimeout(() => c.kill("SIGKILL"), 5000);
            c.once("exit", () => {
              clearTimeout(hard);
              resolve();
            });
            c.kill();
          }),
      ),
    );
  if (!(await portOpen(MARKET_PORT))) {
    const dir = mkdtempSync(join(tmpdir(), "kovraplus-nats-"));
    writeFileSync(
      join(dir, "nats.conf"),
      `listen: "127.0.0.1:${market ? MARKET_CLIENT_PORT : -1}"\nwebsocket {\n  listen: "127.0.0.1:${MARKET_PORT}"\n  no_tls: true\n  compression: false\n}\n`,
    );
    const nats = spawn("nats-server", ["-c", join(dir, "nats.conf")], { stdio: "ignore" });
    children.push(nats);
    nats.once("exit", () => rmSync(dir, { recursive: true, force: true }));
    await waitPort(MARKET_PORT, nats, "nats-server");
    if (market) await waitPort(MARKET_CLIENT_PORT, nats, "nats-server");
  }
  if (push && !(await portOpen(PUSH_PORT))) {
    const service = join(build, "sandbox", "kovraplus_sandbox_push");
    if (!existsSync(service)) {
      await stop();
      return { missing: service, stop };
    }
    const args = ["--pki-dir", join(build, "deploy", "sandbox"), "--https-port", String(PUSH_PORT), "--connection-port", String(PUSH_CONNECTION_PORT)];
    const child = spawn(service, args, { stdio: "ignore" });
    children.push(child);
    await waitPort(PUSH_PORT, child, "the push service");
    await waitPort(PUSH_CONNECTION_PORT, child, "the push service");
  }
  if (!(await portOpen(gatewayPort))) {
    if (!existsSync(sandbox)) {
      await stop();
      return { missing: sandbox, stop };
    }
    const args = ["--pki-dir", join(build, "deploy", "sandbox"), "--port", String(gatewayPort)];
    // A broker on a port of its own keeps the chart site's port free for the program's.
    if (gatewayPort !== SANDBOX_PORT) args.push("--chart-port", "0");
    if (market) args.push("--market", `nats://127.0.0.1:${MARKET_CLIENT_PORT}`, "--seed", String(MARKET_SEED));
    for (const [name, value] of Object.entries(featureConfig)) args.push("--feature-config", `${name}=${JSON.stringify(value)}`);
    args.push(...brokerArgs);
    const broker = spawn(sandbox, args, { stdio: ["ignore", "pipe", "ignore"] });
    broker.stdout.setEncoding("utf8");
    broker.stdout.on("data", (chunk) => (log = (log + chunk).slice(-200_000)));
    children.push(broker);
    await waitPort(gatewayPort, broker, "the sandbox broker");
  }
  // The last code the broker wrote to its log for the user and the use ("PIN reset", "password
  // reset"); "" when the broker was running already or wrote none.
  const code = (user, use) => {
    const head = `OTP for ${user} (${use}): `;
    const lines = log.split("\n").filter((l) => l.includes(head));
    return lines.length ? lines.at(-1).slice(lines.at(-1).indexOf(head) + head.length).slice(0, 6) : "";
  };
  // How many answers of the route ("POST /path") the broker has held unsent (its --hold-answer).
  const answersHeld = (route) => log.split("\n").filter((l) => l === `answer held: ${route}`).length;
  return { missing: null, stop, code, answersHeld };
}

/**
 * The flows of a file that shares one program, page and sandbox (`current()` gives {servers, page}):
 * `flow(body)` is a test skipped without the sandbox broker, which leaves a screenshot of the page
 * at /tmp/<name>-flow-failed-<test>.png when it fails.
 */
export const sharedFlows = (name, current) => (body) => async (t) => {
  const { servers, page } = current();
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  try {
    await body();
  } catch (e) {
    await page.screenshot({ path: `/tmp/${name}-flow-failed-${t.name.slice(4, 30).replace(/\W+/g, "-")}.png` }).catch(() => undefined);
    throw e;
  }
};

/**
 * One signed-in page for a whole file: the hooks start Chromium and the sandbox with its market, sign
 * demo in to the stock screen and end it all after the file. `ready(session)` runs after the sign-in
 * ({browser, servers, context, page}; not without the broker). Answers the file's `flow` of
 * `sharedFlows`.
 */
export function signedInSession(name, { viewport = { width: 1366, height: 900 }, timezoneId, timeout = scaled(180000), ready } = {}) {
  const session = {};
  before(
    async () => {
      session.browser = await launchBrowser();
      session.servers = await startSandbox({ market: true });
      if (session.servers.missing) return;
      session.context = await session.browser.newContext({ viewport, ...(timezoneId ? { timezoneId } : {}) });
      session.page = await session.context.newPage();
      session.page.setDefaultTimeout(scaled(30000));
      await signInToStock(session.page);
      await ready?.(session);
    },
    { timeout },
  );
  after(async () => {
    await session.context?.close();
    await session.servers?.stop();
    await session.browser?.close();
  });
  return sharedFlows(name, () => session);
}

/**
 * The desktop notice the runner's notification daemon has shown that matches `want({summary, body})`;
 * fails naming `what` and what it did show when none does within the bound. The body is read as the
 * daemon draws it: the program escapes it for a daemon that reads markup.
 */
const unmarked = (text) =>
  text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;|&#39;/g, "'").replace(/&amp;/g, "&");

export async function desktopNotice(what, want, timeout = scaled(30000)) {
  const file = process.env.KOVRAPLUS_DESKTOP_NOTICES;
  assert.ok(file, "the runner started no notification daemon (KOVRAPLUS_DESKTOP_NOTICES)");
  let shown = [];
  for (const until = Date.now() + timeout; Date.now() < until; await new Promise((r) => setTimeout(r, 200))) {
    const fields = readFileSync(file, "utf8").split("\0");
    shown = [];
    for (let i = 0; i + 1 < fields.length; i += 2) shown.push({ summary: fields[i], body: unmarked(fields[i + 1]) });
    const found = shown.find(want);
    if (found) return found;
  }
  assert.fail(`no desktop notice of ${what}; the daemon showed ${JSON.stringify(shown)}`);
}

// ---------------------------------------------------------------- signing in

/**
 * Runs `body(page, context, servers)` in a fresh browser context with the sandbox started as `startSandbox`
 * takes it, then ends both; the test is skipped when this build has no broker program.
 */
export async function withSandbox(t, browser, options, body) {
  const servers = await startSandbox(options);
  if (servers.missing) {
    t.skip(`no sandbox broker at ${servers.missing}`);
    return;
  }
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(scaled(30000));
    await body(page, context, servers);
  } finally {
    await context.close();
    await servers.stop();
  }
}

/**
 * Keeps, inside the page and each document it loads after this call, the text of every toast as it
 * shows: a toast goes after four seconds, and on a starved machine the test's next look at the page
 * can come later than that. A toast whose text changes (a promise's) is kept at each text.
 */
export async function keepToasts(page) {
  if (page.__keepsToasts) return;
  page.__keepsToasts = true;
  await page.addInitScript(() => {
    if (window.__toastsShown) return;
    const shown = (window.__toastsShown = []);
    const last = new WeakMap();
    const keep = (toast) => {
      const text = toast.textContent;
      if (last.get(toast) !== text) {
        last.set(toast, text);
        shown.push(text);
      }
    };
    // Only the toast area is watched (the page draws it at its start, before any toast): a watch of
    // the whole page would run at every figure the live widgets change.
    const watch = new MutationObserver((records) => {
      for (const r of records) {
        const at = r.target instanceof Element ? r.target : r.target.parentElement;
        const toast = at?.closest("[data-sonner-toast]");
        if (toast) keep(toast);
        for (const n of r.addedNodes) {
          if (!(n instanceof Element)) continue;
          if (n.matches("[data-sonner-toast]")) keep(n);
          else for (const t of n.querySelectorAll("[data-sonner-toast]")) keep(t);
        }
      }
    });
    let area = null;
    setInterval(() => {
      if (area?.isConnected) return;
      area = document.querySelector('section[aria-live][aria-label^="Notifications"]');
      if (!area) return;
      for (const t of area.querySelectorAll("[data-sonner-toast]")) keep(t);
      watch.disconnect();
      watch.observe(area, { childList: true, subtree: true, characterData: true });
    }, 100);
  });
}

/** How many toasts the page has shown so far (of `keepToasts`): the mark a later `toastShown` counts from. */
export const toastMark = (page) => page.evaluate(() => window.__toastsShown?.length ?? 0);

/**
 * Waits until the page has shown a toast holding `text` since `mark` (of `toastMark`; from the
 * document's start without one), whether or not it is still there.
 */
export async function toastShown(page, text, mark = 0, timeout) {
  assert.equal(await page.evaluate(() => Array.isArray(window.__toastsShown)), true, "the page keeps no toasts (keepToasts before it loads)");
  await page
    .waitForFunction(([t, m]) => window.__toastsShown.slice(m).some((shown) => shown.includes(t)), [text, mark], timeout === undefined ? {} : { timeout })
    .catch(async (e) => {
      const shown = await page.evaluate((m) => window.__toastsShown.slice(m), mark).catch(() => "?");
      throw new Error(`no toast "${text}" shown; the page showed ${JSON.stringify(shown)}: ${e.message}`);
    });
}

/** Opens the page and waits for its sign-in screen, connected, with no notice over it. */
export async function openSignIn(page) {
  await keepToasts(page);
  // The sign-in screen is the sign that the page is up; the load event can lag behind it.
  await page.goto(base, { waitUntil: "domcontentloaded" });
  await page.waitForSelector('[data-screen="LoginScreen"]');
  await page.waitForSelector("text=You are disconnected", { state: "detached" });
  // What's New shows over the sign-in once per version, in whichever page decides first that it is
  // due (the program's own window shows the page too): once this page has decided, it is there or
  // it does not come.
  await page.waitForSelector('[data-screen="LoginScreen"] [data-screen="About"][data-decided]', { state: "attached" });
  const whatsNew = page.locator(`[role="dialog"][aria-label="What's New"]`);
  if (await whatsNew.isVisible()) {
    await whatsNew.getByRole("button", { name: "OK", exact: true }).click();
    await whatsNew.waitFor({ state: "detached" });
  }
}

export async function signIn(page, username, password) {
  await page.fill("#login-username", username);
  await page.fill("#login-password", password);
  await page.click('button[type="submit"]');
}

// Types a PIN into the PIN form once the form holds the focus: keys typed before its box takes the
// focus would be lost on a busy machine.
export async function typePin(page, pin = "123456") {
  const form = page.locator('[data-testid="pin-dialog"]');
  await form.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-testid="pin-dialog"]')?.contains(document.activeElement) ?? false);
  await page.keyboard.type(pin);
  return form;
}

// Moves the pointer off the toasts and waits until they have gone. A toast stays while the pointer
// is over it, and one that covers the next button to click would stay for good: each try of the
// click moves the pointer onto it again.
export async function clearToasts(page) {
  const size = page.viewportSize() ?? { width: 800, height: 600 };
  await page.mouse.move(1, size.height - 1);
  await page.waitForFunction(() => document.querySelectorAll("[data-sonner-toast]").length === 0, null, { timeout: scaled(30000) });
}

/** Waits until the element of `selector` keeps its size over two looks a quarter second apart. */
export async function sizeSettled(page, selector) {
  await page.waitForFunction(
    (s) => {
      const r = document.querySelector(s)?.getBoundingClientRect();
      const size = r ? `${r.width}x${r.height}` : "";
      const same = size !== "" && window.__settledSize === size;
      window.__settledSize = size;
      return same;
    },
    selector,
    { polling: 250 },
  );
}

/** Signs in as demo and waits for the stock screen; a user without workspaces starts a blank one. */
export async function signInToStock(page) {
  await openSignIn(page);
  await signIn(page, "demo", "demo123");
  await page.waitForSelector('[data-frame="AppLayout"]');
  // Locators, not a read of the page's location: they outlast a load of the document in between.
  const stock = page.locator('[data-screen="StockScreen"]');
  const blank = page.locator('[data-testid="workspace-tile"]', { hasText: "New Workspace" });
  await stock.or(blank).first().waitFor();
  if (!new URL(page.url()).pathname.startsWith("/stock")) {
    await blank.click();
    await page.waitForURL((url) => url.pathname.startsWith("/stock"));
  }
  await stock.waitFor();
}

/**
 * One call to the sandbox broker as the core makes it, with the session's tokens ({app, user}):
 * {status, body} with the body's JSON. `port` is the broker's when it is not the program's.
 */
export function brokerCall(method, path, tokens, body, port = SANDBOX_PORT) {
  const build = dirname(process.env.KOVRAPLUS_BINARY || new URL("../../../build/kovraplus", import.meta.url).pathname);
  const ca = readFileSync(join(build, "deploy", "sandbox", "bundle.pem"));
  return new Promise((resolve, reject) => {
    const headers = { authorization: `Bearer ${tokens.app}`, accessToken: tokens.user, "content-type": "application/json" };
    const req = request({ host: "127.0.0.1", port, method, path, headers, ca }, (res) => {
      let text = "";
      res.on("data", (chunk) => (text += chunk));
      res.on("end", () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
    });
    req.on("error", reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

/**
 * Chooses in one of the page's drop-down lists (a combobox whose list the page draws over
 * everything): a click opens it, a click on the option chooses; `choice` is the option's label,
 * or {value} for its value.
 */
export async function pick(combobox, choice) {
  const page = combobox.page();
  await combobox.click();
  const list = page.getByRole("listbox", { name: await combobox.getAttribute("aria-label"), exact: true });
  const option = typeof choice === "string" ? list.getByRole("option", { name: choice, exact: true }) : list.locator(`[role="option"][data-value="${choice.value}"]`);
  await option.click();
  await list.waitFor({ state: "detached" });
}

// ---------------------------------------------------------------- the stock screen's widgets

export const header = (p) => p.locator('[data-testid="layout-header"]');
export const frame = (p, id) => p.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

/** Chooses an entry of the header's menus: a top item, then the labels of the lists it opens. */
export async function choose(p, top, ...rest) {
  await header(p).getByRole(rest.length ? "button" : "menuitem", { name: top, exact: true }).first().click();
  let list = header(p).locator('[role="menu"]').last();
  for (const [i, label] of rest.entries()) {
    if (i === rest.length - 1) {
      await list.getByRole("menuitem", { name: label, exact: true }).first().click();
    } else {
      await list.getByRole("button", { name: `${label} ▸`, exact: true }).first().hover();
      list = header(p).locator('[role="menu"]').last();
    }
  }
}

/**
 * In the page, before it reads its layout: puts the Corporate Actions list, which no menu opens, in
 * the active workspace as storage keeps it (a page is loaded anew to draw it).
 */
export function storeCorporateActionsFrame() {
  const kept = JSON.parse(localStorage.getItem("workspace-data") ?? "null");
  const active = kept?.state?.workspaceData?.find((w) => w.active);
  const user = JSON.parse(localStorage.getItem("account_state") ?? "null")?.state?.widgetUserId ?? "";
  if (!active || active.widget_layout.some((r) => r.id === "stk-corp-news")) return;
  active.widget_layout.push({
    id: "stk-corp-news", label: "Corporate Actions", window_id: "main", position_x: 10, position_y: 10, width: 790, height: 430,
    z_index: 90, is_max: false, is_min: false, active: true, is_pin_required: false, is_hidden: false, user_id: user,
  });
  localStorage.setItem("workspace-data", JSON.stringify(kept));
}

/** The code of the stock with the day's greatest traded value, read through a panel page of the context; `page` comes to the front again after it. */
export async function busiestStock(context, page) {
  const panel = await openPage(context, "panel");
  const codes = String((await invoke(panel, "stock_init")).value).split("\n").map((l) => l.split("|")[0]).filter(Boolean);
  const prices = (await invoke(panel, "get_marketinfo_latestprice_list", { stockList: codes })).value.curMsgInfo;
  // A page behind another has its frames throttled.
  await panel.close();
  await page.bringToFront();
  return prices.reduce((a, b) => (b.tradeSummary.value > a.tradeSummary.value ? b : a)).latestPrice.secCode;
}

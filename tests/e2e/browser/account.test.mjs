// Signed in as demo against the sandbox broker with its market: the feature configuration loaded at
// sign-in sets the PIN lifetime the core's countdown runs, and the Online Cash Withdrawal widget
// shows the cash position of the brokerage's ledger, before and after an order of the account fills.
//
// The page's socket is watched, not changed: the PIN check is the sandbox's signed answer, and the
// countdown and its "show_pin_form" the core's.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { brokerCall, emit, invoke, launchBrowser, openPage, scaled, signInToStock, startSandbox, thousands, typePin } from "./support.mjs";

const PIN_LIFE_TIME = 4;
const ACCOUNT = "0010001T";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function ledgerCash(tokens) {
  const answer = await brokerCall("GET", `/kp-account-portfolio/v3/accCashPos/${ACCOUNT}`, tokens);
  assert.equal(answer.status, 200);
  return answer.body.accCashPosInfo[0];
}

// How long the countdown ran between `from`, when the page set the lifetime, and `to` (ms), as the
// core counts it: it stands, locked, until the page's first pause_pin false after the PIN, and
// again from each pause_pin true until the next false. On a loaded machine the page's first
// pause_pin false can come seconds after the lifetime.
function runningTime(pauses, from, to) {
  let paused = true;
  let since = from;
  let running = 0;
  for (const { at, paused: next } of pauses) {
    if (at > to) break;
    const t = Math.max(at, from);
    if (!paused) running += t - since;
    since = t;
    paused = next;
  }
  if (!paused) running += to - since;
  return running;
}


test("the PIN lifetime of the sandbox's feature configuration runs the countdown, and the cash shown follows the ledger", async (t) => {
  const servers = await startSandbox({ market: true, featureConfig: { PIN_LIFE_TIME } });
  if (servers.missing) {
    t.skip(`no sandbox broker at ${servers.missing}`);
    return;
  }
  const context = await browser.newContext();
  // The page's PIN calls and the core's show_pin_form, seen inside the page as they pass its socket:
  // a socket routed through this process would hold up every market message of the signed-in page
  // behind it, which starves the page on a busy machine.
  await context.addInitScript(() => {
    const watch = (window.__pinWatch = { lifetimes: [], pauses: [], pinCalls: {}, pinForms: [] });
    const send = WebSocket.prototype.send;
    const watched = new WeakSet();
    const read = (data) => {
      try {
        return typeof data === "string" ? JSON.parse(data) : null;
      } catch {
        return null;
      }
    };
    WebSocket.prototype.send = function (data) {
      if (!watched.has(this)) {
        watched.add(this);
        this.addEventListener("message", (e) => {
          const m = read(e.data);
          if (!m) return;
          for (const [name] of Array.isArray(m.events) ? m.events : []) if (name === "show_pin_form") watch.pinForms.push(Date.now());
          const call = watch.pinCalls[m.id];
          if (call && call.answeredAfter === undefined) call.answeredAfter = Date.now() - call.at;
        });
      }
      const call = read(data);
      if (call?.cmd === "pin_time_remaining") watch.lifetimes.push(call.payload.value);
      // The page's pause_pin calls in order: work in a PIN-protected widget holds the countdown.
      if (call?.cmd === "pause_pin") watch.pauses.push({ at: Date.now(), paused: call.payload.value === true });
      // The PIN calls and when the core answered them, for the report of a countdown that never ran out.
      if (call?.cmd === "pause_pin" || call?.cmd === "pin_time_remaining") watch.pinCalls[call.id] = { cmd: call.cmd, value: call.payload.value, at: Date.now() };
      return send.call(this, data);
    };
  });
  let shell = null;
  const watched = () => shell.evaluate(() => window.__pinWatch);
  // How long the core took to answer a call from a page of its own, or that it did not answer.
  const probe = async (cmd) => {
    const started = Date.now();
    const bound = scaled(10000);
    const answered = (async () => {
      const page = await openPage(context, "probe");
      await invoke(page, cmd);
      return `in ${Date.now() - started} ms`;
    })().catch((e) => `failing: ${e.message}`);
    return Promise.race([answered, new Promise((resolve) => setTimeout(() => resolve(`not within ${bound} ms`), bound))]);
  };
  try {
    shell = await context.newPage();
    shell.setDefaultTimeout(scaled(30000));
    await signInToStock(shell);

    // Loaded at sign-in, before any PIN.
    const stored = await shell.evaluate(() => JSON.parse(localStorage.getItem("feature_config_state") ?? "null"));
    const entry = stored?.state?.data?.find((e) => e.feature === "PIN_LIFE_TIME");
    assert.equal(entry?.config, PIN_LIFE_TIME, JSON.stringify(stored));

    // Unlock with the demo user's PIN: the countdown is set to the sandbox's lifetime and runs out after it.
    const lock = shell.locator('[data-testid="lock-button"]');
    await lock.click();
    const form = await typePin(shell);
    await form.waitFor({ state: "detached" });
    const unlocked = Date.now();
    await shell.waitForFunction(() => window.__pinWatch.lifetimes.length > 0, null, { timeout: scaled(5000) }).catch(() => undefined);
    assert.deepEqual((await watched()).lifetimes, [PIN_LIFE_TIME]);
    await shell.waitForFunction(() => !document.querySelector('[data-testid="lock-button"]').classList.contains("kp-lock-locked"));
    // Work in a PIN-protected widget holds the countdown, so the wall time to the lock can be well
    // above the lifetime; the running time is what is checked below.
    await shell
      .waitForFunction(() => document.querySelector('[data-testid="lock-button"]').classList.contains("kp-lock-locked"), null, {
        timeout: scaled(60000),
      })
      .catch(async (e) => {
        const { pinCalls, pinForms } = await watched();
        const calls = JSON.stringify(Object.values(pinCalls).map((c) => ({ ...c, at: c.at - unlocked })));
        const forms = JSON.stringify(pinForms.map((at) => at - unlocked));
        // Whether the core still answers on its main thread (where the countdown asks for the
        // window) and on its runtime (where it ticks): a stalled core, not a countdown at fault.
        const main = await probe("is_dev");
        const runtime = await probe("get_is_uat");
        throw new Error(
          `the lock did not come back; PIN calls (ms from the unlock) ${calls}, show_pin_form at ${forms}; ` +
            `the core answered is_dev (main thread) ${main}, get_is_uat (runtime) ${runtime}: ${e.message}`,
        );
      });
    const { pauses, pinCalls, pinForms } = await watched();
    const lifeSet = Object.values(pinCalls).find((c) => c.cmd === "pin_time_remaining").at;
    const ranOut = pinForms.find((at) => at >= lifeSet);
    assert.ok(ranOut, "the core sent show_pin_form");
    const ran = runningTime(pauses, lifeSet, ranOut) / 1000;
    const calls = JSON.stringify(Object.values(pinCalls).map((c) => ({ ...c, at: c.at - lifeSet })));
    assert.ok(ran >= PIN_LIFE_TIME - 2 && ran <= PIN_LIFE_TIME + scaled(5000) / 1000, `show_pin_form after ${ran} s of running countdown (PIN calls, ms from the lifetime: ${calls})`);

    // The cash of the trading account as the widget shows it is the ledger's.
    const panel = await openPage(context);
    const tokens = {
      app: (await invoke(panel, "get_app_access_token")).value,
      user: (await invoke(panel, "get_user_access_token")).value,
    };
    assert.equal(typeof tokens.user, "string");
    await shell.locator('[data-testid="layout-header"]').getByRole("button", { name: "Settings", exact: true }).first().click();
    await shell.locator('[data-testid="layout-header"] [role="menu"]').last().getByRole("menuitem", { name: "Online Cash Withdrawal", exact: true }).first().click();
    const shown = shell.locator('[data-testid="available-cash"]');
    const before = await ledgerCash(tokens);
    await shell.waitForFunction(
      (want) => document.querySelector('[data-testid="available-cash"]')?.textContent === want,
      thousands(before.cashAvailForWithdraw),
    );

    // A buy above the market's price rests, then fills at the market's next trade of the stock.
    const order = { buySell: "B", clOrderRef: "E2E-CASH", clientCode: ACCOUNT, insvtType: "I", ordPrice: 4000, ordQty: 100,
      orderPeriod: 0, slPrice: 0, stockCode: "TLKM", stopLimit: "0", timeInForce: "0" };
    const placed = await brokerCall("POST", "/kp-order-stock/v3/", tokens, order);
    assert.equal(placed.status, 200, JSON.stringify(placed.body));
    const id = placed.body.data.orderID;
    let status = "";
    for (let i = 0; i < scaled(60) && status !== "M"; i++) {
      await new Promise((r) => setTimeout(r, 500));
      const list = await brokerCall("GET", `/kp-order-stock/v3/list/${ACCOUNT}`, tokens);
      status = list.body.data.find((o) => o.orderID === id)?.status ?? "";
    }
    assert.equal(status, "M", "the market filled the order");
    const filled = await ledgerCash(tokens);
    assert.equal(filled.cashBalance, before.cashBalance - 400000);

    // The views that change the cash say so; the layout reloads it and the widget shows the ledger's
    // new figure.
    await emit(panel, "RefreshCashPos");
    await shell.waitForFunction(
      (want) => document.querySelector('[data-testid="available-cash"]')?.textContent === want,
      thousands(filled.cashAvailForWithdraw),
    );
    assert.notEqual(await shown.textContent(), thousands(before.cashAvailForWithdraw));
  } finally {
    await context.close();
    await servers.stop();
  }
});

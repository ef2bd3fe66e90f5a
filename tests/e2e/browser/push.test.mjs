// Signed in as demo against the sandbox broker with its market and its push service: an order that
// fills on the sandbox reaches the page as its "Trade Done" notice in the notification list while the
// open Order List shows it matched, and a price alert the market reaches is listed by its notice;
// sign-out stops the listener, so the push service no longer reaches this installation, and the next
// sign-in listens again.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { moveMarketDayOn, sessionReads } from "./market_day.mjs";
import { invoke, launchBrowser, openPage, scaled, signIn, signInToStock, typePin, withSandbox } from "./support.mjs";

const ACCOUNT = "0010001T";
// Well above the simulated market's TLKM price: the market's next trade fills it.
const CROSSING = 9000;
const ALERT_STOCK = "BBRI";
const PUSH_PORT = Number(process.env.KOVRAPLUS_SANDBOX_PUSH_PORT || 8446);
const build = dirname(process.env.KOVRAPLUS_BINARY || new URL("../../../build/kovraplus", import.meta.url).pathname);
// The push service numbers its registrations: the program's first is this installation's.
const TOKEN = "fcm-token-1";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p, id) => p.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

async function choose(p, label) {
  await header(p).getByRole("button", { name: "Order", exact: true }).first().click();
  await header(p).locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

async function unlock(shell) {
  await shell.locator('[data-testid="lock-button"]').click();
  const form = await typePin(shell);
  await form.waitFor({ state: "detached" });
}

// A notice straight to the push service's send route, as the broker sends one: its HTTP status.
function sendNotice(title, body) {
  const roots = readFileSync(join(build, "deploy", "sandbox", "bundle.pem"));
  const payload = { data: { type: "ORDER" }, from: "e2e", priority: "high", notification: { title, body }, fcmMessageId: "e2e" };
  return new Promise((resolve, reject) => {
    const req = request(
      { host: "127.0.0.1", port: PUSH_PORT, method: "POST", path: "/send", headers: { "content-type": "application/json" }, ca: roots },
      (res) => {
        res.resume();
        res.on("end", () => resolve(res.statusCode));
      },
    );
    req.on("error", reject);
    req.end(JSON.stringify({ token: TOKEN, payload }));
  });
}

// Sends until the service answers other than `while`, within the tests' bound; the last status.
async function sendWhile(status, title, body) {
  let got = await sendNotice(title, body);
  for (const until = Date.now() + scaled(20000); got === status && Date.now() < until; ) {
    await new Promise((r) => setTimeout(r, 100));
    got = await sendNotice(title, body);
  }
  return got;
}

const notices = (shell) => shell.locator('[data-testid="notification-list"]');

test("a reached price alert's and a filled order's notices show in the notification list and the Order List shows the order matched; sign-out stops the listener", async (t) => {
  await withSandbox(t, browser, { market: true, push: true, brokerArgs: ["--fast-day"] }, async (shell, context) => {
    await signInToStock(shell);
    await unlock(shell);
    const panel = await openPage(context);
    await choose(shell, "Order List");
    const list = frame(shell, "stk-order-list");
    await list.getByTestId("basic-orders").waitFor();
    await shell.locator('[data-testid="notification-bell"]').click();
    await shell.getByText("No Notification").or(notices(shell)).first().waitFor();

    // The listener connects soon after the sign-in: the service then takes the notice (409 before).
    assert.equal(await sendWhile(409, "Welcome", "push reaches this installation"), 200);
    await notices(shell).getByText("push reaches this installation").waitFor({ timeout: scaled(20000) });

    // A price alert at the last price, in the break, where prices stand: the market's next tick
    // reaches it, and its notice is listed once. (While trading, the price could move off it between
    // the read and the alert, and the alert then waits for the market to come back.)
    const call = (cmd, args) => invoke(panel, cmd, args);
    assert.equal((await moveMarketDayOn(call, "11:59:50", 5)).session, "OPEN_SESSION_1");
    await shell.waitForFunction(sessionReads, "Market Break");
    const latest = await invoke(panel, "get_marketinfo_latestprice", { stockCode: ALERT_STOCK });
    const last = latest.value.curMsgInfo[0].latestPrice.last;
    assert.ok(last > 0, JSON.stringify(latest.value));
    const set = await invoke(panel, "set_alert", {
      body: { subsType: 2, alertInfo: { alertKey: null, alertData: { alertType: 2, parameter: ALERT_STOCK, inputType: 1, alertOnOff: true, alertInput: String(last) } } },
    });
    assert.ok(set.ok && set.value.status === 200, JSON.stringify(set.value));
    const alerted = notices(shell).locator(".kp-notification-item", { hasText: `${ALERT_STOCK} reached ` });
    await alerted.first().waitFor({ timeout: scaled(30000) });
    assert.match(await alerted.first().textContent(), new RegExp(`^Price Alert\\s*${ALERT_STOCK} reached \\d+ \\(alert [<>]= ${last}\\)$`));
    const listed = await invoke(panel, "get_alert");
    const fired = listed.value.data.inputAlertInfo.find((a) => a.alertData.parameter === ALERT_STOCK);
    assert.equal(fired.alertData.alertOnOff, false, "the alert is spent once it fired");

    // Trading again, for the fill.
    assert.equal((await moveMarketDayOn(call, "13:29:50", 1)).session, "BREAK");
    await shell.waitForFunction(sessionReads, "Market Open");
    const order = { buySell: "B", clOrderRef: "E2E-PUSH", clientCode: ACCOUNT, insvtType: "I", ordPrice: CROSSING, ordQty: 100,
      orderPeriod: 0, slPrice: 0, stockCode: "TLKM", stopLimit: "0", timeInForce: "0" };
    const placed = await invoke(panel, "post_buy_sell_order", { requestBody: JSON.stringify(order) });
    assert.ok(placed.ok && placed.value.status === 0, JSON.stringify(placed.value));
    const id = placed.value.data.orderID;

    // The broker's notice of the fill, as the page lists it: its title, then its text.
    const trade = notices(shell).locator(".kp-notification-item", { hasText: `(order ${id})` }).filter({ hasText: "Trade Done" });
    await trade.first().waitFor({ timeout: scaled(30000) });
    assert.match(await trade.first().textContent(), new RegExp(`^Trade Done\\s*Buy TLKM 100 shares at ${CROSSING} \\(order ${id}\\)$`));
    await notices(shell).locator(".kp-notification-item", { hasText: `is fully matched (order ${id})` }).first().waitFor({ timeout: scaled(30000) });
    // The broker sends in order: the alert's notice came once before these.
    assert.equal(await alerted.count(), 1);
    await shell.waitForFunction(
      (id) => [...document.querySelectorAll('[data-testid="basic-orders"] tr')].some((tr) => tr.textContent.includes(id) && tr.textContent.includes("Matched")),
      id,
      { timeout: scaled(10000) },
    );

    // Signed out, the installation has no connection any more: the service refuses what it would send.
    await shell.keyboard.press("Escape");
    await shell.locator('[data-testid="account-selector"]').click();
    await shell.locator(".kp-logout").click();
    await shell.waitForSelector('[data-screen="LoginScreen"]');
    assert.equal(await sendWhile(200, "After sign-out", "nobody hears this"), 409);

    // Signed in again, it listens again.
    await signIn(shell, "demo", "demo123");
    await shell.waitForSelector('[data-frame="AppLayout"]');
    assert.equal(await sendWhile(409, "Again", "heard after the next sign-in"), 200);
  });
});

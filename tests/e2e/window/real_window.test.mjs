// The program's own window, as the user meets it on the sandbox: What's New on the first start, the
// sign-in as demo, a widget opened from the header's menu with its prices moving, a limit buy with
// the PIN, and the order in the order list. No other page is open: the window is the one the core
// and the user talk to. A step after a failed one is skipped; each failed step leaves a screenshot
// of the window where KOVRAPLUS_BROWSER_LOGS points.
//
// Started by tests/e2e/browser/run with this file (scripts/test does).
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { ACCOUNT, STOCK } from "../browser/order_flows.mjs";
import { scaled, startSandbox, thousands } from "../browser/support.mjs";
import { RealWindow } from "./window_driver.mjs";
import { openFrame, signInFirstTime, typePin } from "./window_flows.mjs";

let servers;
let win;
let failedAt = "";

before(
  async () => {
    servers = await startSandbox({ market: true });
    if (servers.missing) return;
    win = await RealWindow.open();
  },
  { timeout: scaled(120000) },
);

after(async () => {
  win?.close();
  await servers?.stop();
});

function step(name, body) {
  test(name, async (t) => {
    if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
    if (failedAt) return t.skip(`the window stopped at "${failedAt}"`);
    try {
      await body();
    } catch (e) {
      failedAt = name;
      const dir = process.env.KOVRAPLUS_BROWSER_LOGS;
      if (dir) await win.screenshot(join(dir, `real-window-${name.slice(0, 40).replace(/\W+/g, "-")}.png`)).catch(() => undefined);
      throw e;
    }
  });
}

/** Waits until `read()` answers something other than what it answered first; answers both. */
async function moves(read, what) {
  const first = await read();
  for (const until = Date.now() + scaled(60000); Date.now() < until; ) {
    const now = await read();
    if (JSON.stringify(now) !== JSON.stringify(first)) return { first, now };
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail(`${what} stood still at ${JSON.stringify(first)}`);
}

step("the first start shows What's New over the sign-in; demo signs in to the first workspace", async () => {
  // A fresh profile: the window is the only page, so What's New is its to show.
  assert.match(await signInFirstTime(win), /What's New/);
  assert.match(await win.text('[data-testid="account-selector"]'), new RegExp(ACCOUNT));
});

step("the order book opened from the Quote menu shows the stock's prices moving", async () => {
  const book = await openFrame(win, "stk-order-book", "Quote", "Order Book");
  await win.fill(`:is(${book}) input[role="combobox"]`, STOCK);
  await win.waitFor(`${STOCK} among the choices`, (c) => [...document.querySelectorAll('[role="option"]')].some((o) => o.textContent.includes(c)), STOCK);
  await win.key("Enter", `:is(${book}) input[role="combobox"]`);
  await win.waitFor(`the book of ${STOCK} with prices`, ([s, c]) => {
    const view = document.querySelector(`:is(${s}) [data-testid="order-book"][data-stock="${c}"]`);
    return !!view && [...view.querySelectorAll('[data-testid="ob-bid-price"]')].some((p) => /\d/.test(p.textContent));
  }, [book, STOCK]);
  const { first, now } = await moves(
    () => win.evaluate((s) => [...document.querySelectorAll(`:is(${s}) [data-testid="ob-bid-lot"], :is(${s}) [data-testid="ob-offer-lot"]`)].map((c) => c.textContent), book),
    "the order book's lots",
  );
  assert.ok(now.some((lot) => /\d/.test(lot)), `the book shows lots: ${now} (first ${first})`);
});

step("a limit buy under the market, sent with the PIN, rests open in the order list", async () => {
  const book = await win.invoke("get_order_book", { stockCode: STOCK, all: false });
  assert.ok(book.ok, JSON.stringify(book.value));
  const summary = book.value.curMsgInfo[0].obSummary;
  const middle = Math.floor((summary.arb + summary.bestBidPrice) / 2);
  const tick = await win.evaluate((p) => {
    const bands = JSON.parse(localStorage.getItem("fraksi_store") ?? "null")?.state?.fraksi ?? [];
    return bands.find((b) => b.minPrice <= p && p <= b.maxPrice)?.fraction ?? 1;
  }, middle);
  const price = Math.floor(middle / tick) * tick;
  assert.ok(price > summary.arb && price < summary.bestBidPrice, JSON.stringify({ price, summary }));

  const widget = await openFrame(win, "stk-buy-order", "Order", "Buy Order");
  const locked = await win.waitFor("the buy form or its lock", (s) => {
    const w = document.querySelector(s);
    return w?.querySelector('[data-testid="order-form-buy"]') ? "open" : document.querySelector('[data-testid="pin-form"]') ? "locked" : "";
  }, widget);
  if (locked === "locked") await typePin(win);
  const form = `:is(${widget}) [data-testid="order-form-buy"]`;
  await win.fill(`${form} input[role="combobox"]`, STOCK);
  await win.waitFor(`${STOCK} among the choices`, (c) => [...document.querySelectorAll('[role="option"]')].some((o) => o.textContent.includes(c)), STOCK);
  await win.key("Enter", `${form} input[role="combobox"]`);
  await win.waitFor("the form's book", (s) => [...document.querySelectorAll(`:is(${s}) [data-testid="order-form-book"] [data-testid="ob-bid-price"]`)].some((p) => /\d/.test(p.textContent)), widget);
  await win.fill(`${form} input[name="ordPrice"]`, String(price));
  await win.key("Tab", `${form} input[name="ordPrice"]`);
  await win.fill(`${form} input[name="ordQty"]`, "1");
  await win.key("Tab", `${form} input[name="ordQty"]`);
  await win.click(`${form} button`, "Submit Buy");
  const dialog = `:is(${widget}) [data-testid="order-confirmation-buy"]`;
  const confirmation = await win.waitFor("the order confirmation", (s) => document.querySelector(s)?.innerText ?? "", dialog);
  assert.match(confirmation, new RegExp(STOCK));
  assert.match(confirmation, new RegExp(thousands(price)));
  await win.key("Enter");
  await win.gone(dialog);
  await win.waitFor("the order's notice", () => document.body.innerText.includes("Cool, your order is being processed"));

  await openFrame(win, "stk-order-list", "Order", "Order List");
  await win.waitFor(`the open buy of ${STOCK} at ${thousands(price)} in the order list`, ([code, at]) =>
    [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes(code) && r.textContent.includes("Open") && r.textContent.includes(at)),
    [STOCK, thousands(price)],
  );
});

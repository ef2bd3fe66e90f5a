// Two windows of the page, each with its Buy form confirmed on one lot: while the main window's
// order is on its way, the other window's Enter sends nothing and says why; its later order goes.
//
// Started by ./run; support.mjs holds what the files share, order_flows.mjs what the order files do.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { STOCK, enterPin, orders, pickStock, restingPrice } from "./order_flows.mjs";
import { keepToasts, launchBrowser, openPage, origin, scaled, signInToStock, toastMark, toastShown, token, withSandbox } from "./support.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// The Buy form of a window, opened by F2, unlocked when the PIN is asked, on the stock at `price`
// for one lot, submitted: its confirmation dialog is up.
async function confirmOneLot(page, price) {
  await page.keyboard.press("F2");
  const widget = page.locator('[data-testid="widget-stk-buy-order"]');
  const form = widget.locator('[data-testid="order-form-buy"]');
  await widget.waitFor();
  await Promise.race([form.waitFor(), page.locator('[data-testid="pin-dialog"]').waitFor()]);
  if (await page.locator('[data-testid="pin-dialog"]').count()) await enterPin(page);
  await form.waitFor();
  await pickStock(form, STOCK);
  await form.locator('input[name="ordPrice"]').fill(String(price));
  await form.locator('input[name="ordQty"]').fill("1");
  await form.locator('input[name="ordQty"]').press("Tab");
  await form.getByRole("button", { name: "Submit Buy" }).click();
  const dialog = widget.locator('[data-testid="order-confirmation-buy"]');
  await dialog.waitFor();
  return dialog;
}

// The main window's placement is held inside its page, on its way to the socket, until the test lets
// it go. (Relaying the page's socket through the test instead carried every market event through this
// process too: on a loaded machine the answers queued behind them past the file's limit.)
async function holdPlacements(page) {
  await page.addInitScript(() => {
    const send = WebSocket.prototype.send;
    const held = [];
    const placement = (data) => {
      try {
        return JSON.parse(data).cmd === "post_buy_sell_order";
      } catch {
        return false;
      }
    };
    window.__placements = { holding: false, held: 0, release: () => held.splice(0).forEach(([socket, data]) => send.call(socket, data)) };
    WebSocket.prototype.send = function (data) {
      if (window.__placements.holding && typeof data === "string" && placement(data)) {
        held.push([this, data]);
        window.__placements.held = held.length;
        return;
      }
      return send.call(this, data);
    };
  });
}

test("two windows' Buy forms confirmed while the first order is on its way send that one order only", (t) =>
  withSandbox(t, browser, { market: true }, async (shell, context) => {
    await holdPlacements(shell);
    await signInToStock(shell);
    const panel = await openPage(context);
    const sub = await context.newPage();
    sub.setDefaultTimeout(scaled(60000));
    await keepToasts(sub);
    await sub.goto(`${origin}/stock?token=${token}&label=sub-1`);
    await sub.waitForSelector('[data-screen="StockScreen"]');

    const { price: low } = await restingPrice(shell, panel);
    const mainDialog = await confirmOneLot(shell, low);
    const subDialog = await confirmOneLot(sub, low);
    const before = (await orders(panel)).length;

    // The main window's order leaves and is held on its way; the other window's Enter sends nothing.
    await shell.evaluate(() => (window.__placements.holding = true));
    const mainSent = await toastMark(shell);
    await mainDialog.press("Enter");
    await shell.waitForFunction(() => window.__placements.held === 1, null, { timeout: scaled(60000) });
    const refusedSent = await toastMark(sub);
    await subDialog.press("Enter");
    await toastShown(sub, "An order of this side is already on its way from another window", refusedSent);
    assert.equal(await subDialog.count(), 1, "the other window's dialog stays for a deliberate second press");

    // Let through, the one order rests.
    await shell.evaluate(() => {
      window.__placements.holding = false;
      window.__placements.release();
    });
    await mainDialog.waitFor({ state: "detached" });
    await toastShown(shell, "Cool, your order is being processed", mainSent);
    let list = await orders(panel);
    assert.equal(list.length, before + 1, JSON.stringify(list.slice(0, 3)));

    // Once it is answered, the other window's order is a new one of its own and goes.
    const subSent = await toastMark(sub);
    await subDialog.locator(".kp-order-submit").click();
    await subDialog.waitFor({ state: "detached" });
    await toastShown(sub, "Cool, your order is being processed", subSent);
    list = await orders(panel);
    assert.equal(list.length, before + 2);
    assert.equal(list.filter((o) => o.stockCode === STOCK && o.ordPrice === low && o.status === "O").length, 2);
  }));

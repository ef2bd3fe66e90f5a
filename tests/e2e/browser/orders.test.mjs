// The Buy Order widget against the sandbox broker and its running market: F2 on the "T" account, the
// PIN, a stock, its book beside the form, the price fractions, lots and buying power; a limit buy
// below the market rests and stands open in the widget's order list, a crossing buy with the
// confirmation switched off fills, the account's streams bring the order and the trade, and the
// position and the cash shown follow; the resting order is amended (the balance's buying power
// following) and withdrawn from the order list. The Simple Order follows the live last price and
// confirms by its own switch.
//
// Started by ./run; support.mjs holds what the files share, order_flows.mjs what the order files do.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { ACCOUNT, STOCK, amendFromList, enterPin, number, orders, pickStock, restingPrice, tickAt, watchAccountStreams } from "./order_flows.mjs";
import { clearToasts, invoke, launchBrowser, openPage, scaled, signInToStock, thousands, toastMark, toastShown, withSandbox } from "./support.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

/** The account's position in the stock, in shares, as the broker holds it. */
async function heldShares(panel) {
  const answer = await invoke(panel, "get_formatted_all_acc_stock_pos", { clientCode: ACCOUNT });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  return Number(answer.value.find((r) => r.instrCode === STOCK)?.instrQty ?? 0);
}

async function brokerOrder(panel, id) {
  return (await orders(panel)).find((o) => o.orderID === id);
}

async function untilBroker(page, panel, id, holds, what) {
  let order = null;
  for (const until = Date.now() + scaled(60000); Date.now() < until; ) {
    order = await brokerOrder(panel, id);
    if (order && holds(order)) return order;
    await page.waitForTimeout(500);
  }
  assert.fail(`${what}: the broker holds ${JSON.stringify(order)}`);
}

/**
 * Waits for the confirmation to close after its Enter; when it does not, says whether the key was
 * taken (the order on its way, its button busy) or not, where the focus was, and what the broker holds.
 */
async function confirmationClosed(page, panel, dialog, price) {
  await dialog.waitFor({ state: "detached" }).catch(async (e) => {
    const seen = await page.evaluate(() => {
      const button = document.querySelector('[data-testid="order-confirmation-buy"] .kp-order-submit');
      const focused = document.activeElement;
      return { busy: button ? button.disabled : null, focused: focused ? `${focused.tagName.toLowerCase()}.${focused.className}` : null };
    });
    const held = (await orders(panel)).filter((o) => o.stockCode === STOCK && o.ordPrice === price);
    throw new Error(`${e.message}; the order on its way: ${seen.busy}; the focus on ${seen.focused}; the broker's orders at ${price}: ${JSON.stringify(held)}`);
  });
}

async function chooseOrderMenu(page, label) {
  const header = page.locator('[data-testid="layout-header"]');
  await header.getByRole("button", { name: "Order", exact: true }).first().click();
  await header.locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

test("a limit buy below the market rests and a crossing buy fills from the Buy Order widget; the resting one is amended and withdrawn from the order list", (t) =>
  withSandbox(t, browser, { market: true }, async (shell, context) => {
    await watchAccountStreams(shell);
    await signInToStock(shell);
    const panel = await openPage(context);

    // The bands came with the sign-in.
    await shell.waitForFunction(() => (JSON.parse(localStorage.getItem("fraksi_store") ?? "null")?.state?.fraksi ?? []).length > 0);

    // F2 opens the buy form of the trading account, locked until the PIN.
    await shell.keyboard.press("F2");
    const widget = shell.locator('[data-testid="widget-stk-buy-order"]');
    await widget.waitFor();
    await widget.getByText("Widget Locked").waitFor();
    await enterPin(shell);
    const form = widget.locator('[data-testid="order-form-buy"]');
    await form.waitFor();

    // The stock, its book beside the form and its buying power under it.
    await pickStock(form, STOCK);
    const book = widget.locator('[data-testid="order-form-book"]');
    await book.locator('[data-testid="ob-bid-price"]').first().filter({ hasText: /\d/ }).waitFor();
    const power = await invoke(panel, "get_order_buying_power_by_stock_code", { clientCode: ACCOUNT, stockCode: STOCK });
    assert.ok(power.ok, JSON.stringify(power.value));
    await shell.waitForFunction(
      (want) => document.querySelector('[data-testid="balance-buying-power"]')?.textContent === want,
      thousands(power.value.tradinglimitmax),
    );

    const bookAnswer = await invoke(panel, "get_order_book", { stockCode: STOCK, all: false });
    const summary = bookAnswer.value.curMsgInfo[0].obSummary;
    const bid = summary.bestBidPrice;
    const offer = summary.bestOfferPrice;
    assert.ok(bid > 0 && offer > 0, JSON.stringify(summary));

    // A price clicked in the book is the form's price: read and clicked in one go, as the book moves.
    const clicked = await book.locator('[data-testid="ob-bid-price"]').first().evaluate((cell) => {
      const text = cell.textContent;
      cell.click();
      return text;
    });
    await shell.waitForFunction(
      (want) => Number(document.querySelector('[data-testid="order-form-buy"] input[name="ordPrice"]')?.value.replace(/\D/g, "")) === want,
      number(clicked),
    );

    // A price off its tick is flagged and cannot be sent; the arrow steps it onto the next tick.
    const { price: low, tick } = await restingPrice(shell, panel);
    assert.ok(tick > 1, `the tick at ${low} is ${tick}`);
    const price = form.locator('input[name="ordPrice"]');
    const lots = form.locator('input[name="ordQty"]');
    const submit = form.getByRole("button", { name: "Submit Buy" });
    await price.fill(String(low - 1));
    await lots.fill("2");
    await form.getByText("Fraksi harga tidak sesuai").waitFor();
    assert.equal(await submit.isDisabled(), true);
    await price.press("ArrowUp");
    await form.getByText("Fraksi harga tidak sesuai").waitFor({ state: "detached" });
    assert.equal(number(await price.inputValue()), low);
    await shell.waitForFunction((want) => document.querySelector('[data-testid="order-total"]')?.textContent === want, `Rp ${thousands(low * 200)}`);

    // A limit buy below the market: confirmed with Enter, it rests with the broker.
    await submit.click();
    const dialog = widget.locator('[data-testid="order-confirmation-buy"]');
    await dialog.waitFor();
    assert.match(await dialog.textContent(), new RegExp(`Code${STOCK}`));
    const restingSent = await toastMark(shell);
    await shell.keyboard.press("Enter");
    await confirmationClosed(shell, panel, dialog, low);
    await toastShown(shell, "Cool, your order is being processed", restingSent);
    const resting = (await orders(panel)).filter((o) => o.stockCode === STOCK && o.ordPrice === low && o.buySell === "B");
    assert.equal(resting.length, 1, JSON.stringify(resting));
    assert.equal(resting[0].status, "O");
    assert.equal(resting[0].ordQty, 200);
    assert.match(resting[0].clOrderRef, /^DSK\+[0-9A-Za-z]{10}$/);
    const restingId = resting[0].orderID;
    // The form keeps its stock and price, and no lots.
    assert.equal(number(await lots.inputValue()), 0);
    // It stands open in the widget's list of today's orders.
    await widget.locator('[data-testid="buy-bottom-tabs"]').getByRole("tab", { name: "Basic", exact: true }).click();
    await shell.waitForFunction(
      (price) =>
        [...document.querySelectorAll('[data-testid="buy-bottom-tabs"] tr')].some((tr) => ["TLKM", "Open", price].every((text) => tr.textContent.includes(text))),
      thousands(low),
      { timeout: scaled(60000) },
    );

    // With the switch off, a crossing buy goes at once, without a dialog, and fills.
    const cashShown = async () => number(await widget.locator('[data-testid="balance-cash"]').textContent());
    await widget.locator('[data-testid="buy-bottom-tabs"]').getByRole("tab", { name: "Balance", exact: true }).click();
    const cashBefore = await cashShown();
    const sharesBefore = await heldShares(panel);
    const streamed = () => shell.evaluate(() => ({ ...window.__accountStreams }));
    const streamedBefore = await streamed();
    await widget.locator('[data-testid="confirmation-toggle-buy"] [role="switch"]').click();
    const high = offer + 5 * (await tickAt(shell, offer));
    await price.fill(String(high));
    await price.press("Tab");
    await lots.fill("1");
    await lots.press("Tab");
    const placedBefore = (await orders(panel)).length;
    await submit.click();
    assert.equal(await dialog.count(), 0);
    let filled = null;
    for (const until = Date.now() + scaled(60000); Date.now() < until && !filled; ) {
      const list = await orders(panel);
      if (list.length > placedBefore) filled = list.find((o) => o.ordPrice === high && o.status === "M") ?? null;
      if (!filled) await shell.waitForTimeout(500);
    }
    assert.ok(filled, "the crossing buy filled");
    // The position stream tells the page of the fill: the cash shown drops by what was bought.
    await shell.waitForFunction((before) => Number(document.querySelector('[data-testid="balance-cash"]')?.textContent.replace(/\D/g, "")) < before, cashBefore);
    assert.ok(cashBefore - (await cashShown()) >= filled.ordQty * bid, `${cashBefore} -> ${await cashShown()}`);
    // The order's and the trade's notices came on the account's streams; the position grew by the fill.
    await shell.waitForFunction(
      (b) => window.__accountStreams.subscribe_position > b.subscribe_position && window.__accountStreams.subscribe_trade > b.subscribe_trade,
      streamedBefore,
      { timeout: scaled(30000) },
    );
    assert.equal(await heldShares(panel), sharesBefore + filled.ordQty, JSON.stringify(await streamed()));

    // A held Enter on a confirmed form sends one order: the switch back on, one dialog, one order.
    await widget.locator('[data-testid="confirmation-toggle-buy"] [role="switch"]').click();
    await price.fill(String(low));
    await lots.fill("1");
    await lots.press("Tab");
    await submit.click();
    await dialog.waitFor();
    const before = (await orders(panel)).length;
    const heldSent = await toastMark(shell);
    await shell.keyboard.down("Enter");
    for (let i = 0; i < 5; i++) await shell.keyboard.down("Enter");
    await shell.keyboard.up("Enter");
    await confirmationClosed(shell, panel, dialog, low);
    await toastShown(shell, "Cool, your order is being processed", heldSent);
    assert.equal((await orders(panel)).length, before + 1);

    // The resting order, amended from the order list to a tick lower: the same order, the new price.
    await clearToasts(shell);
    await chooseOrderMenu(shell, "Order List");
    const list = shell.locator('[data-testid="widget-stk-order-list"]');
    await amendFromList(shell, list, restingId, low, low - tick);
    const amended = await untilBroker(shell, panel, restingId, (o) => o.ordPrice === low - tick, "the amend");
    assert.equal(amended.status, "O");
    assert.equal(amended.ordQty, 200);
    // The buy form's balance follows the amend: once the layout reads the cash again, the buying power
    // shown is the broker's after it.
    const shownPower = () => widget.locator('[data-testid="balance-buying-power"]').textContent();
    let powerAfter = null;
    for (let i = 0; i < 120; i++) {
      powerAfter = await invoke(panel, "get_order_buying_power_by_stock_code", { clientCode: ACCOUNT, stockCode: STOCK });
      assert.ok(powerAfter.ok, JSON.stringify(powerAfter.value));
      if ((await shownPower()) === thousands(powerAfter.value.tradinglimitmax)) break;
      await shell.waitForTimeout(500);
    }
    assert.equal(await shownPower(), thousands(powerAfter.value.tradinglimitmax));

    // And withdrawn from its row.
    await clearToasts(shell);
    await list.getByRole("button", { name: `Withdraw ${restingId}`, exact: true }).click();
    await list.getByRole("button", { name: "Withdraw", exact: true }).click();
    await untilBroker(shell, panel, restingId, (o) => o.status === "W", "the withdrawal");
  }));

test("the Simple Order follows the live last price, and its confirmation switch decides whether a dialog is seen", (t) =>
  withSandbox(t, browser, { market: true }, async (shell, context) => {
    await signInToStock(shell);
    const panel = await openPage(context);
    await shell.locator(".kp-buy-sell .kp-buy").click();
    await enterPin(shell);
    const ticket = shell.locator('[data-testid="simple-order"]');
    await ticket.waitFor();
    await pickStock(ticket, STOCK);

    // The price shown is the market's last price, and it moves with the market's trades.
    const shownLast = async () => number((await ticket.locator('[data-testid="simple-last-price"]').textContent()).split(" ")[0]);
    const seen = new Set();
    for (const until = Date.now() + scaled(60000); Date.now() < until && seen.size < 2; ) {
      const latest = await invoke(panel, "get_marketinfo_latestprice", { stockCode: STOCK });
      const want = latest.value.curMsgInfo[0].latestPrice.last;
      if ((await shownLast()) === want) seen.add(want);
      else await shell.waitForTimeout(250);
    }
    assert.equal(seen.size, 2, `the ticket showed the market's last price at ${[...seen]}`);

    // Switched on: a submit shows this ticket's dialog; Cancel sends nothing and clears the lots.
    const form = ticket.locator('[data-testid="order-form-buy"]');
    const { price: low } = await restingPrice(shell, panel);
    await form.locator('input[name="ordPrice"]').fill(String(low));
    await form.locator('input[name="ordQty"]').fill("1");
    await form.locator('input[name="ordQty"]').press("Tab");
    const before = (await orders(panel)).length;
    await form.getByRole("button", { name: "Submit Buy" }).click();
    const dialog = ticket.locator('[data-testid="order-confirmation-buy"]');
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    await shell.waitForFunction(() => document.querySelector('[data-testid="simple-order"] input[name="ordQty"]')?.value === "0");
    assert.equal((await orders(panel)).length, before);

    // Switched off: the order goes without a dialog.
    await shell.locator('[data-testid="confirmation-toggle-simple"] [role="switch"]').click();
    await form.locator('input[name="ordQty"]').fill("1");
    await form.locator('input[name="ordQty"]').press("Tab");
    const simpleSent = await toastMark(shell);
    await form.getByRole("button", { name: "Submit Buy" }).click();
    await toastShown(shell, "Cool, your order is being processed", simpleSent);
    assert.equal(await dialog.count(), 0);
    const after = (await orders(panel)).filter((o) => o.ordPrice === low && o.status === "O");
    assert.equal((await orders(panel)).length, before + 1);
    assert.equal(after.length, 1);
    // The switch is kept for the next start.
    const stored = await shell.evaluate(() => JSON.parse(localStorage.getItem("order-confirmation") ?? "null"));
    assert.equal(stored?.state?.showConfirmationSimpleOrder, false);
    assert.equal(stored?.state?.showConfirmationBuyOrder, true);
  }));

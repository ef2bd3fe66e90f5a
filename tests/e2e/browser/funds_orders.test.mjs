// Fund orders against the sandbox broker, on its fund calendar moved by the sandboxFundCalendar
// setting and its fund clock (POST /sandbox/fund-clock), so that the next NAV comes during the run on
// whatever day it is: a subscription becomes a holding with its units and gain or loss at that NAV,
// part of it is redeemed and the rest switched into another fund of the same manager, and the
// history shows all of it; two subscriptions wait in today's list and one is cancelled; a
// subscription whose answer never comes is shown failed, is never sent again, and the broker holds
// it once.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { brokerCall, clearToasts, invoke, launchBrowser, openPage, scaled, signInToStock, startSandbox, toastMark, toastShown, typePin, withSandbox } from "./support.mjs";

const ACCOUNT_F = "0010001F";
const CIF = "C00010001";
// Allotted as soon as it is placed on a fund day, redemptions paid out the same day.
const AT_ONCE = { cutOff: 86400, navFixed: 0, settlementDays: 0 };
// Placed after the cut-off: allotted at the next fund day's NAV.
const NEXT_DAY = { cutOff: 0, navFixed: 86399 };
const SUBSCRIBE = "POST /kp-aperd/v3/Transaction/Subscribe";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const header = (page) => page.locator('[data-testid="layout-header"]');
const frame = (page, id) => page.locator(`[data-screen="MutualScreen"] [data-testid="widget-${id}"]`);

async function toFundScreen(page) {
  await header(page).getByTestId("account-selector").click();
  await header(page).getByTestId(`account-${ACCOUNT_F}`).click();
  await page.waitForFunction(() => location.pathname === "/mutual");
  await page.waitForSelector('[data-screen="MutualScreen"]');
}

async function open(page, menu, item, id) {
  await header(page).getByRole("button", { name: menu, exact: true }).first().click();
  await header(page).locator('[role="menu"]').last().getByRole("menuitem", { name: item, exact: true }).first().click();
  await frame(page, id).waitFor();
  return frame(page, id);
}

async function close(page, id) {
  await frame(page, id).getByRole("button", { name: "Close", exact: true }).click();
  await frame(page, id).waitFor({ state: "detached" });
}

async function unlock(page) {
  await header(page).locator('[data-testid="lock-button"]').click();
  const form = await typePin(page);
  await form.waitFor({ state: "detached" });
}

async function signedInToFunds(page, context) {
  await signInToStock(page);
  const panel = await openPage(context, "panel");
  await page.bringToFront();
  await toFundScreen(page);
  await unlock(page);
  return panel;
}

async function chooseFund(widget, label, fund) {
  await widget.getByLabel(label, { exact: true }).click();
  await widget.getByLabel(label, { exact: true }).fill(fund.shortname);
  await widget.getByRole("option", { name: fund.shortname, exact: true }).click();
}

async function subscribe(page, fund, amount) {
  const buy = frame(page, "mtl-buy-order");
  await chooseFund(buy, "Mutual fund to buy", fund);
  await buy.getByLabel("Subscription Amount", { exact: true }).fill(amount);
  await buy.getByRole("checkbox").check();
  const sent = await toastMark(page);
  await buy.getByRole("button", { name: "Submit Buy", exact: true }).click();
  await toastShown(page, "Cool, your order is being processed!", sent);
  await clearToasts(page);
}

/** Moves the sandbox's fund calendar on to the next fund day, whose NAV is then fixed. */
async function nextFundDay(panel) {
  const moved = await brokerCall("POST", "/sandbox/fund-clock", { app: (await invoke(panel, "get_app_access_token")).value, user: "" }, { fundDays: 1 });
  assert.equal(moved.status, 200, JSON.stringify(moved.body));
}

async function holdings(panel) {
  const answer = await invoke(panel, "get_mutual_fund_portfolio", { clientCodeF: ACCOUNT_F, userCif: CIF });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

/** A fund of the catalogue and another of its manager, to switch into. */
async function twoFundsOfOneManager(panel) {
  const answer = await invoke(panel, "get_asmg_product_list_new", { clearCache: "0" });
  assert.equal(answer.ok, true);
  const catalogue = answer.value;
  for (const f of catalogue) {
    const other = catalogue.find((g) => g.mi_id === f.mi_id && g.id !== f.id && Number(g.subcr_min_val) <= 1_000_000);
    if (other && Number(f.subcr_min_val) <= 1_000_000) return [f, other];
  }
  throw new Error("no manager with two funds");
}

/** The page's thousands form: "." between thousands, whole numbers without decimals, else `decimals` after ",". */
const shown = (n, decimals) =>
  Number.isInteger(n) ? n.toLocaleString("de-DE") : n.toLocaleString("de-DE", { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
const escaped = (text) => text.replace(/[.+()]/g, (c) => `\\${c}`);

const portfolioRow = (page, name) => frame(page, "mtl-portfolio").locator("tr", { hasText: name }).first();

test("a subscription is allotted at the next NAV into a holding, part redeemed, the rest switched, and the history shows all of it", async (t) => {
  await withSandbox(t, browser, { market: true, featureConfig: { sandboxFundCalendar: AT_ONCE } }, async (page, context) => {
    page.setDefaultTimeout(scaled(30000));
    const panel = await signedInToFunds(page, context);
    // The next fund day comes, whatever day this runs: its NAV is fixed, and orders are allotted at it.
    await nextFundDay(panel);
    const [fund, other] = await twoFundsOfOneManager(panel);

    await open(page, "Order", "Buy Order", "mtl-buy-order");
    await subscribe(page, fund, "1.000.000");
    await close(page, "mtl-buy-order");

    // The holding, as the broker allotted it: the units at the fund's NAV, its value and gain.
    let held = (await holdings(panel)).find((h) => h.prd_code === fund.id);
    assert.ok(held, "the subscription was allotted");
    assert.ok(Math.abs(Number(held.unit_val) - 1_000_000 / Number(fund.nav)) < 0.001, `${held.unit_val} units at ${fund.nav}`);
    const portfolio = await open(page, "Account", "Portfolio", "mtl-portfolio");
    const row = portfolioRow(page, fund.name);
    await row.waitFor();
    await row.getByText(shown(Number(held.unit_val), 4), { exact: true }).waitFor();
    const gain = Number(held.uglv);
    await row.getByText(new RegExp(`^${escaped(`${gain > 0 ? "+" : gain < 0 ? "-" : ""}${shown(Math.abs(gain), 2)} (`)}`)).waitFor();

    // Half of it redeemed from the portfolio's row.
    await row.getByTitle("Sell", { exact: true }).click();
    const sell = frame(page, "mtl-sell-order");
    await sell.waitFor();
    await sell.getByRole("button", { name: "50%", exact: true }).click();
    const sent = await toastMark(page);
    await sell.getByRole("button", { name: "Submit Sell", exact: true }).click();
    await toastShown(page, "Cool, your order is being processed!", sent);
    await clearToasts(page);
    await close(page, "mtl-sell-order");
    const halved = (await holdings(panel)).find((h) => h.prd_code === fund.id);
    assert.ok(Math.abs(Number(halved.unit_val) - Number(held.unit_val) / 2) < 0.001, `${halved.unit_val} of ${held.unit_val} left`);
    held = halved;
    await row.getByText(shown(Number(held.unit_val), 4), { exact: true }).waitFor();

    // The rest switched into another fund of the same manager.
    await row.getByTitle("Switch", { exact: true }).click();
    const switching = frame(page, "mtl-switching-order");
    await switching.waitFor();
    await switching.getByRole("button", { name: "100%", exact: true }).click();
    const target = switching.getByLabel("Switching To", { exact: true });
    await target.click();
    await page.getByRole("option", { name: other.shortname, exact: true }).click();
    await switching.getByRole("button", { name: "Submit Switch", exact: true }).click();
    await page.getByText("Success switching order", { exact: false }).first().waitFor();
    await clearToasts(page);
    await close(page, "mtl-switching-order");
    const after = await holdings(panel);
    assert.equal(after.find((h) => h.prd_code === fund.id && Number(h.unit_val) > 0), undefined);
    assert.ok(after.find((h) => h.prd_code === other.id && Number(h.unit_val) > 0), "the switch was allotted");
    await portfolioRow(page, other.name).waitFor();
    await portfolio.waitFor();
    await close(page, "mtl-portfolio");

    // Today's orders, in the history of the last day.
    const history = await open(page, "Order", "Order History", "mtl-order-history");
    await history.getByRole("button", { name: "Filter Period", exact: true }).click();
    await history.getByText("1 Day", { exact: true }).click();
    for (const type of ["Subscribe", "Redeem", "Subscribe Switching", "Redeem Switching"]) {
      await history.locator("td", { hasText: new RegExp(`^${type}$`) }).first().waitFor();
    }
    const served = await invoke(panel, "get_order_list_mf", { startDate: "20000101", endDate: "29991231", cif: CIF, clientCode: ACCOUNT_F, limit: "20", page: "1", transactionStatus: "A" });
    assert.equal(served.ok, true);
    for (const o of served.value) await history.getByText(o.docno, { exact: true }).waitFor();
  });
});

test("two subscriptions wait in today's order list, and one is cancelled", async (t) => {
  await withSandbox(t, browser, { market: true, featureConfig: { sandboxFundCalendar: NEXT_DAY } }, async (page, context) => {
    page.setDefaultTimeout(scaled(30000));
    const panel = await signedInToFunds(page, context);
    const [fund, other] = await twoFundsOfOneManager(panel);
    await open(page, "Order", "Buy Order", "mtl-buy-order");
    await subscribe(page, fund, "1.000.000");
    await subscribe(page, other, "1.000.000");
    await close(page, "mtl-buy-order");

    const list = await open(page, "Order", "Order List", "mtl-order-list");
    const rowOf = (name) => list.locator("tr", { hasText: name }).first();
    for (const f of [fund, other]) await rowOf(f.name).getByText("On Process", { exact: true }).waitFor();
    await rowOf(other.name).getByTitle("Cancel Order", { exact: true }).click();
    await page.getByText("Are you sure you want to cancel this transaction?").waitFor();
    await page.getByRole("button", { name: "Yes", exact: true }).click();
    await page.getByText("success cancel order").waitFor();
    await rowOf(other.name).getByText("Cancelled", { exact: true }).waitFor();
    await rowOf(fund.name).getByText("On Process", { exact: true }).waitFor();
    assert.equal(await rowOf(other.name).getByTitle("Cancel Order", { exact: true }).isDisabled(), true);

    // The broker holds exactly the two orders, one of them cancelled.
    const served = await invoke(panel, "get_order_list_mf", { startDate: "20000101", endDate: "29991231", cif: CIF, clientCode: ACCOUNT_F, limit: "20", page: "1", transactionStatus: "A" });
    assert.equal(served.ok, true);
    assert.deepEqual(served.value.map((o) => [o.prd_code, o.status]).sort(), [[fund.id, "N"], [other.id, "C"]].sort());
  });
});

// A fund order is not idempotent: when its answer does not come the page shows the failure and reads
// the order list again, and never sends the order a second time. The broker takes the order, keeps it
// in its state file and holds the answer past the program's time-out, or stops before it answers and
// comes back on the same file; the Order List, open all along, shows the order once chosen again.
const UNANSWERED = [
  { name: "held past the program's time-out", stopped: false, shown: "The request timed out. Please try again." },
  // The connection drops with the broker: not a time-out, yet the order's outcome is as unknown.
  { name: "lost when the broker stops and is back on its state", stopped: true, shown: "Something went wrong handling this request" },
];

async function until(check, what) {
  for (const end = Date.now() + scaled(30000); Date.now() < end; ) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what} did not come`);
}

for (const c of UNANSWERED) {
  test(`a subscription whose answer is ${c.name} is shown failed, never sent again, and held once by the broker`, async (t) => {
    const dir = mkdtempSync(join(tmpdir(), "kovraplus-fund-orders-"));
    const options = { market: true, featureConfig: { sandboxFundCalendar: NEXT_DAY }, brokerArgs: ["--state", join(dir, "state.db"), "--hold-answer", SUBSCRIBE] };
    let servers = await startSandbox(options);
    const context = await browser.newContext();
    try {
      if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
      const page = await context.newPage();
      page.setDefaultTimeout(scaled(30000));
      const panel = await signedInToFunds(page, context);
      const [fund] = await twoFundsOfOneManager(panel);

      await open(page, "Order", "Order List", "mtl-order-list");
      await frame(page, "mtl-order-list").getByText("No Transaction List", { exact: true }).waitFor();
      await open(page, "Order", "Buy Order", "mtl-buy-order");
      const buy = frame(page, "mtl-buy-order");
      await chooseFund(buy, "Mutual fund to buy", fund);
      await buy.getByLabel("Subscription Amount", { exact: true }).fill("1.000.000");
      await buy.getByRole("checkbox").check();
      await buy.getByRole("button", { name: "Submit Buy", exact: true }).click();
      await until(() => servers.answersHeld(SUBSCRIBE) === 1, "the broker's taking of the order");
      if (c.stopped) await servers.stop();
      await page.getByText(c.shown, { exact: true }).first().waitFor();
      if (c.stopped) servers = await startSandbox(options);
      await clearToasts(page);
      await close(page, "mtl-buy-order");

      const list = await open(page, "Order", "Order List", "mtl-order-list");
      await list.locator("tr", { hasText: fund.name }).first().getByText("On Process", { exact: true }).waitFor();
      const served = await invoke(panel, "get_order_list_mf", { startDate: "20000101", endDate: "29991231", cif: CIF, clientCode: ACCOUNT_F, limit: "20", page: "1", transactionStatus: "A" });
      assert.equal(served.ok, true, JSON.stringify(served.value));
      assert.deepEqual(served.value.map((o) => [o.prd_code, o.status]), [[fund.id, "N"]]);
      // The one subscription that reached the broker was the first; none came after it.
      assert.equal(servers.answersHeld(SUBSCRIBE), c.stopped ? 0 : 1);
    } catch (e) {
      await context.pages()[0]?.screenshot({ path: `/tmp/funds-orders-failed-${c.stopped ? "stopped" : "held"}.png` }).catch(() => undefined);
      throw e;
    } finally {
      await context.close();
      await servers.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

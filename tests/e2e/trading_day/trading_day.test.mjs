// A trading day on the sandbox, as demo lives it, in one session of the program: the first start,
// the sign-in, the PIN and a workspace from a template; a stock's order book, running trade and
// index moving, a watchlist of three stocks; a limit buy that rests, a crossing buy that fills in
// parts, each part pushed as a notice, an amend and a withdraw, with the order list, the trade
// list, the portfolio and the cash after them; the stock's research tabs and its broker summary of
// the day; an e-IPO offering; a price alert that fires and arrives as a notice in the page and on
// the desktop; the day moving on (the sandbox's fast day) through the break and the pre-closing to
// the close; a cash withdrawal with the PIN in the RDN history and a monthly statement in
// Downloads; a fund subscription that waits for the next fund day and is allotted at its NAV into
// the fund portfolio, and half of it redeemed; the desk saved, the sign-out, after which no stream
// connection, no push listener and no token is left, and the desk restored in a fresh profile; and
// a log without an error line or an unexplained warning. Each step asserts what the screen shows;
// a step after a failed one is skipped, as it would start from a screen the day did not reach.
//
// Started by tests/e2e/browser/run with this file (scripts/test does); the browser flows' support
// files hold what it shares with them.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { downloadMonthlyStatement, withdrawalInHistory } from "../browser/account_flows.mjs";
import { FUND_ACCOUNT, fundCatalogue, fundHolding, moveFundDayOn, units } from "../browser/fund_flows.mjs";
import { ACCOUNT, STOCK, amendFromList, enterPin, number, orders, pickStock, restingPrice, tickAt, watchAccountStreams } from "../browser/order_flows.mjs";
import {
  MARKET_PORT,
  choose,
  clearToasts,
  desktopNotice,
  invoke,
  launchBrowser,
  openPage,
  pick,
  scaled,
  startSandbox,
  thousands,
  toastMark,
  toastShown,
  typePin,
} from "../browser/support.mjs";
import { moveMarketDayOn, sessionReads } from "../browser/market_day.mjs";
import { logProblems } from "../browser/program_log.mjs";
import { pickStock as searchStock } from "../browser/quote_flows.mjs";
import { PUSH_CONNECTION_PORT, connectionsTo, profileFilesHolding } from "../browser/session_traces.mjs";
import { addFromPicker, openWatchlist, showsCodes, showsList, stockRows } from "../browser/watchlist_flows.mjs";
import { layoutOf, openTile, saveAsTemplate, signInToChooser, signOut, tile, toChooser } from "../browser/workspace_flows.mjs";

let servers;
let browser;
let context;
let shell;
let panel;

// Set by the first step that fails: the steps after it start from a screen the day never reached.
let failedAt = "";
// What the steps hand on: the session's tokens as the core holds them, the resting order, and the
// desk saved at the end of the day.
let tokens;
let restingId;
let desk;

before(
  async () => {
    // As ./run started it before the program (the market on the fast day, which stands in the first
    // session until the day moves on, and the push service).
    servers = await startSandbox(JSON.parse(readFileSync(new URL("./sandbox.json", import.meta.url), "utf8")));
    if (servers.missing) return;
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    shell = await context.newPage();
    await watchAccountStreams(shell);
    shell.setDefaultTimeout(scaled(60000)); // a two-core machine under load; a pass never waits for it
  },
  { timeout: scaled(180000) },
);

after(async () => {
  await context?.close();
  await browser?.close();
  await servers?.stop();
});

/** One step of the day: skipped without the broker or after a failed step, and remembered when it fails. */
function step(name, body) {
  test(name, async (t) => {
    if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
    if (failedAt) return t.skip(`the day stopped at "${failedAt}"`);
    try {
      await body(t);
    } catch (e) {
      failedAt = name;
      // What the user saw then, beside the program's log.
      const dir = process.env.KOVRAPLUS_BROWSER_LOGS;
      if (dir) await shell.screenshot({ path: join(dir, `trading-day-${name.slice(0, 40).replace(/\W+/g, "-")}.png`) }).catch(() => undefined);
      throw e;
    }
  });
}

/** Waits until `read()` answers something other than `before`; answers it. */
async function changes(read, before, what) {
  let now = before;
  for (const until = Date.now() + scaled(30000); Date.now() < until; ) {
    now = await read();
    if (JSON.stringify(now) !== JSON.stringify(before)) return now;
    await shell.waitForTimeout(200);
  }
  assert.fail(`${what} stood still at ${JSON.stringify(before)}`);
}

// Waits until the footer's market session reads `label`.
const showsSession = (label, page = shell) => page.waitForFunction(sessionReads, label);

// The core's commands, as the page's are answered.
const core = (cmd, args) => invoke(panel, cmd, args);

/** Moves the sandbox's fast day on: from `from` ("HH:MM:SS"), `pace` exchange seconds a tick. */
const moveDayOn = (from, pace) => moveMarketDayOn(core, from, pace);

// A frame by its kind: a frame's id is its kind's, with a number after it when the kind has more than one.
const frame = (kind) => shell.locator(`[data-screen="StockScreen"] [data-testid="widget-${kind}"], [data-screen="StockScreen"] [data-testid^="widget-${kind}-"]`).first();

async function closeFrame(kind) {
  await clearToasts(shell);
  await frame(kind).getByRole("button", { name: "Close", exact: true }).first().click();
  await frame(kind).waitFor({ state: "detached" });
}

// Each step leaves the canvas empty for the next.
const emptyCanvas = () =>
  shell.waitForFunction(() => [...document.querySelectorAll('[data-screen="StockScreen"] .kp-widget')].every((w) => getComputedStyle(w).display === "none"));

step("the first start: demo signs in, opens the Market Overview template and unlocks with the PIN", async () => {
  await signInToChooser(shell);
  await openTile(shell, "Default Template", "Market Overview");
  for (const kind of ["stk-live-trade", "stk-index", "stk-top-50-stocks"]) await frame(kind).waitFor();
  assert.equal((await shell.getByTestId("account-selector").textContent()).replace(/\W+$/, "").trim(), ACCOUNT);
  await showsSession("Market Open");
  panel = await openPage(context);
  tokens = {
    app: (await invoke(panel, "get_app_access_token")).value,
    user: (await invoke(panel, "get_user_access_token")).value,
    refresh: (await invoke(panel, "get_user_refresh_token")).value,
  };
  assert.ok(tokens.user.length > 20 && tokens.refresh.length > 20, "the session holds its tokens");
  // The lock asks for the PIN; demo's PIN unlocks it.
  await shell.getByTestId("lock-button").click();
  const form = await typePin(shell);
  await form.waitFor({ state: "detached" });
});

step("the running trade, the index and the top 50 move with the market; the stock's order book too", async () => {
  // The pointer rests on the header, over no list (a list under the pointer may hold still).
  await clearToasts(shell);
  await shell.getByTestId("layout-header").hover({ position: { x: 5, y: 5 } });
  const trades = frame("stk-live-trade");
  const rows = () => trades.locator("tbody tr[data-row-index]").allInnerTexts().then((l) => l.filter((r) => r.trim()).slice(0, 5));
  await trades.locator("tbody tr[data-row-index]").first().waitFor();
  await changes(rows, await rows(), "the running trade");

  const composite = frame("stk-index").locator('li[data-code="IHSG"] [data-testid="index-last"]');
  await composite.waitFor();
  await changes(() => composite.textContent(), await composite.textContent(), "the composite");

  const top = frame("stk-top-50-stocks");
  const ranks = () => top.locator('[data-testid="top50-code"]').allTextContents();
  await top.locator('[data-testid="top50-code"]').first().waitFor();
  const topRows = async () => (await top.locator("tbody tr").allInnerTexts()).slice(0, 10);
  await changes(topRows, await topRows(), "the top 50");

  await choose(shell, "Quote", "Order Book");
  const book = frame("stk-order-book");
  await searchStock(book, STOCK);
  await book.locator(`[data-testid="order-book"][data-stock="${STOCK}"]`).waitFor();
  await shell.getByTestId("layout-header").hover({ position: { x: 5, y: 5 } });
  const lots = () => book.locator('[data-testid="ob-bid-lot"], [data-testid="ob-offer-lot"]').allTextContents();
  await shell.waitForFunction(() => [...document.querySelectorAll('[data-testid="ob-bid-price"]')].some((c) => /\d/.test(c.textContent ?? "")));
  await changes(lots, await lots(), "the order book's lots");
  assert.ok((await ranks()).length > 10, "the top 50 lists the market's stocks");
  await closeFrame("stk-order-book");
  for (const kind of ["stk-top-50-stocks", "stk-index", "stk-live-trade"]) await closeFrame(kind);
});

step("a watchlist of three stocks, each row live", async () => {
  await clearToasts(shell);
  const [widget, selector] = await openWatchlist(shell);
  await clearToasts(shell);
  await pick(widget.getByRole("combobox", { name: "Watchlist" }), "+ Add new Watchlist");
  const create = widget.getByRole("dialog", { name: "Add New Watchlist" });
  const name = create.getByLabel("Watchlist Name");
  await name.fill("Trading Day");
  await name.press("Enter");
  await create.waitFor({ state: "detached" });
  await showsList(shell, selector, "Trading Day");
  await clearToasts(shell);
  await addFromPicker(widget, ["BBCA", STOCK, "ASII"]);
  await showsCodes(shell, selector, ["BBCA", STOCK, "ASII"]);
  // The rows carry the market's prices, and they move.
  // The rows of stocks (a remove button each), as their texts.
  const prices = () => shell.evaluate(stockRows, selector);
  for (const until = Date.now() + scaled(30000); Date.now() < until; await shell.waitForTimeout(200)) {
    const shown = await prices();
    if (shown.length === 3 && shown.every((r) => /\d\.\d{3}/.test(r))) break;
  }
  assert.ok((await prices()).every((r) => /\d\.\d{3}/.test(r)), `the rows carry prices: ${await prices()}`);
  await changes(prices, await prices(), "the watchlist's rows");
  await closeFrame((await widget.getAttribute("data-testid")).replace(/^widget-/, ""));
  await emptyCanvas();
});

step("a limit buy rests, a crossing buy fills in parts; the resting one is amended and withdrawn", async () => {
  await clearToasts(shell);
  await shell.keyboard.press("F2");
  const widget = frame("stk-buy-order");
  await widget.waitFor();
  // Unlocked already: the lock's PIN holds for the session.
  const form = widget.locator('[data-testid="order-form-buy"]');
  if (await widget.getByText("Widget Locked").isVisible()) await enterPin(shell);
  await form.waitFor();
  await pickStock(form, STOCK);
  await widget.locator('[data-testid="order-form-book"] [data-testid="ob-bid-price"]').first().filter({ hasText: /\d/ }).waitFor();

  const price = form.locator('input[name="ordPrice"]');
  const lots = form.locator('input[name="ordQty"]');
  const submit = form.getByRole("button", { name: "Submit Buy" });
  const dialog = widget.locator('[data-testid="order-confirmation-buy"]');

  // Below the market: it rests.
  const { price: low, tick } = await restingPrice(shell, panel);
  await price.fill(String(low));
  await lots.fill("2");
  await lots.press("Tab");
  await submit.click();
  await dialog.waitFor();
  const restingSent = await toastMark(shell);
  await shell.keyboard.press("Enter");
  await dialog.waitFor({ state: "detached" });
  await toastShown(shell, "Cool, your order is being processed", restingSent);
  const resting = (await orders(panel)).filter((o) => o.stockCode === STOCK && o.ordPrice === low && o.status === "O");
  assert.equal(resting.length, 1, JSON.stringify(resting));
  restingId = resting[0].orderID;

  // Above the best offer and larger than any one trade of the market (at most 250 lots): the
  // market's trades fill it in two parts or more.
  const book = await invoke(panel, "get_order_book", { stockCode: STOCK, all: false });
  const offer = book.value.curMsgInfo[0].obSummary.bestOfferPrice;
  const high = offer + 5 * (await tickAt(shell, offer));
  await price.fill(String(high));
  await price.press("Tab");
  await lots.fill("260");
  await lots.press("Tab");
  const tradesBefore = await shell.evaluate(() => window.__accountStreams.subscribe_trade);
  await submit.click();
  await dialog.waitFor();
  await shell.keyboard.press("Enter");
  await dialog.waitFor({ state: "detached" });
  let filled = null;
  for (const until = Date.now() + scaled(90000); Date.now() < until && !filled; ) {
    filled = (await orders(panel)).find((o) => o.stockCode === STOCK && o.ordPrice === high && o.status === "M") ?? null;
    if (!filled) await shell.waitForTimeout(500);
  }
  assert.ok(filled, "the crossing buy filled");
  assert.equal(filled.ordQty, 26000);
  // Each part came on the account's trade stream.
  await shell.waitForFunction((before) => window.__accountStreams.subscribe_trade >= before + 2, tradesBefore, { timeout: scaled(30000) });

  await closeFrame("stk-buy-order");
  // The broker's notices of the fill, pushed to the installation, in the list under the bell.
  await shell.getByTestId("notification-bell").click();
  const notices = shell.locator('[data-testid="notification-list"] .kp-notification-item', { hasText: `(order ${filled.orderID})` });
  await notices.filter({ hasText: "is fully matched" }).first().waitFor({ timeout: scaled(30000) });
  const parts = (await notices.filter({ hasText: "Trade Done" }).allInnerTexts()).map((n) => n.replace(/\s+/g, " ").trim());
  const shares = parts.map((n) => Number(n.match(new RegExp(`^Trade Done Buy ${STOCK} (\\d+) shares at ${high} \\(order ${filled.orderID}\\)$`))?.[1]));
  assert.ok(parts.length >= 2 && shares.every((n) => n > 0), `a notice of each part: ${JSON.stringify(parts)}`);
  assert.equal(shares.reduce((a, b) => a + b, 0), 26000, `the parts' shares: ${JSON.stringify(parts)}`);
  await shell.keyboard.press("Escape");

  // The Order List shows both; the resting one amended a tick lower, then withdrawn.
  await choose(shell, "Order", "Order List");
  const list = frame("stk-order-list");
  await shell.waitForFunction(
    ([low, high]) => {
      const rows = [...document.querySelectorAll('[data-testid="order-list"] tr')].map((r) => r.textContent);
      return rows.some((r) => r.includes("Open") && r.includes(low)) && rows.some((r) => r.includes("Matched") && r.includes(high));
    },
    [thousands(low), thousands(high)],
  );
  await amendFromList(shell, list, restingId, low, low - tick);
  await shell.waitForFunction(
    (want) => [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes("Open") && r.textContent.includes(want)),
    thousands(low - tick),
  );
  await clearToasts(shell);
  await list.getByRole("button", { name: `Withdraw ${restingId}`, exact: true }).click();
  await list.getByRole("button", { name: "Withdraw", exact: true }).click();
  await shell.waitForFunction(
    (want) => [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes("Cancelled") && r.textContent.includes(want)),
    thousands(low - tick),
  );
  const withdrawn = (await orders(panel)).find((o) => o.orderID === restingId);
  assert.equal(withdrawn?.status, "W", JSON.stringify(withdrawn));
  await closeFrame("stk-order-list");

  // The Trade List holds the order's trade: its lots at its price.
  await choose(shell, "Order", "Trade List");
  await frame("stk-trade-list").waitFor();
  await shell.waitForFunction(
    ([price, value]) =>
      [...document.querySelectorAll('[data-testid="trade-list"] tbody tr')].some((r) => ["TLKM", "BUY", price, "260", value].every((t) => r.textContent.includes(t))),
    [thousands(high), thousands(high * 26000)],
  );
  await closeFrame("stk-trade-list");
  await emptyCanvas();
});

step("the portfolio holds the bought lots and the cash is what the broker says", async () => {
  await choose(shell, "Account", "Portfolio");
  const widget = shell.locator('[data-testid="portfolio-widget"]');
  const row = widget.locator("tr[data-row-index]").filter({ hasText: STOCK });
  await row.waitFor();
  const cells = await row.locator("td").allTextContents();
  assert.equal(cells[2], "260", `the lots held: ${cells}`);
  const cash = await invoke(panel, "get_account_cash_position", { clientCode: ACCOUNT });
  assert.ok(cash.ok, JSON.stringify(cash.value));
  const balance = cash.value.AccCashPos?.accCashPosInfo?.[0]?.cashBalance;
  assert.equal(typeof balance, "number", JSON.stringify(cash.value));
  await shell.waitForFunction((want) => document.querySelector('[data-testid="cash-balance"]')?.textContent === want, thousands(balance));
  assert.ok(balance <= 100_000_000 - 26000 * 3000, `the cash paid for the lots: ${balance}`);
  await closeFrame("stk-portfolio");
  await emptyCanvas();
});

step("the stock detail's research tabs and its broker summary of the day, which holds the day's lots", async () => {
  await clearToasts(shell);
  await choose(shell, "Quote", "Stock Detail");
  const detail = frame("stk-stock-detail");
  await searchStock(detail.locator(".kp-sd-search"), STOCK);
  const profile = (await invoke(panel, "company_detail", { code: STOCK })).value;
  await detail.locator('[data-testid="stock-detail-name"]', { hasText: /\S/ }).waitFor();
  assert.equal(await detail.getByTestId("stock-detail-name").textContent(), "Telkom Indonesia (Persero) Tbk.");

  const stats = (await invoke(panel, "get_key_statistics", { stock: STOCK })).value;
  await detail.getByRole("tab", { name: "Key Stats" }).click();
  const income = detail.getByTestId("ks-incomeStatement");
  await income.waitFor();
  assert.ok((await income.textContent()).includes(stats.incomeStatement.revenueTtm), `the revenue ${stats.incomeStatement.revenueTtm}`);
  await detail.getByRole("tab", { name: "Profile" }).click();
  assert.ok((await detail.getByTestId("profile").textContent()).includes(profile.data.directors[0].value), "the president director");

  // Today's brokers of the stock: their lots are the market's lots of the day so far.
  const traded = async () => (await invoke(panel, "get_marketinfo_latestprice", { stockCode: STOCK })).value.curMsgInfo[0].tradeSummary.volumeLot;
  const before = await traded();
  await detail.getByRole("tab", { name: "Broker Summary" }).click();
  const summary = detail.locator(`[data-testid="broker-summary"][data-stock="${STOCK}"]`);
  await summary.waitFor();
  await shell.waitForFunction((s) => Number(document.querySelector(`${s} [data-testid="total-lot"]`)?.getAttribute("title")?.replace(/\./g, "")) > 0, `[data-testid="broker-summary"][data-stock="${STOCK}"]`);
  const lots = number(await summary.getByTestId("total-lot").getAttribute("title"));
  const after = await traded();
  assert.ok(before <= lots && lots <= after, `${before} <= ${lots} <= ${after}`);
  await closeFrame("stk-stock-detail");
  await emptyCanvas();
});

step("the e-IPO frame shows demo's offerings, and one offering's page its price and book-building days", async () => {
  await clearToasts(shell);
  await choose(shell, "e-IPO");
  const site = frame("stk-ipo").frameLocator('iframe[title="e-IPO"]');
  await site.getByTestId("ipo-user").waitFor();
  assert.equal(await site.getByTestId("ipo-user").textContent(), "Signed in as demo");
  const rows = site.locator('[data-testid="ipo-offerings"] tr:has(td)');
  await rows.first().waitFor();
  const [code, name, price, days] = (await rows.first().locator("td").allTextContents()).map((c) => c.trim());
  assert.match(price, /^\d+$/);
  await site.getByRole("link", { name: code, exact: true }).click();
  await site.getByTestId("ipo-offering").waitFor();
  assert.equal(await site.getByTestId("ipo-offering").textContent(), `${code} · ${name}`);
  const text = await site.locator("body").innerText();
  assert.match(text, new RegExp(`Offer price: ${price} per share, \\d+ shares a lot`));
  assert.ok(text.includes(`Book building: ${days}`), text);
  await closeFrame("stk-ipo");
  await emptyCanvas();
});

step("the day moves on to the break: the trades stop, and a price alert at the standing price fires and arrives as a notice", async () => {
  await choose(shell, "Quote", "Order Book");
  const book = frame("stk-order-book");
  await searchStock(book, STOCK);
  await book.locator(`[data-testid="order-book"][data-stock="${STOCK}"]`).waitFor();
  // A few exchange seconds a tick: the break lasts minutes.
  assert.equal((await moveDayOn("11:59:50", 5)).session, "OPEN_SESSION_1");
  await showsSession("Market Break");
  const day = async (code) => (await invoke(panel, "get_marketinfo_latestprice", { stockCode: code })).value.curMsgInfo[0];
  const lots = (await day(STOCK)).tradeSummary.volumeLot;

  // Prices stand in the break: an alert at the last price is reached at the market's next tick.
  // The page sets no price alert itself; the broker's alert service takes it as the core sends it.
  const last = (await day("BBRI")).latestPrice.last;
  assert.ok(last > 0, "BBRI has a last price");
  await shell.getByTestId("notification-bell").click();
  const set = await invoke(panel, "set_alert", {
    body: { subsType: 2, alertInfo: { alertKey: null, alertData: { alertType: 2, parameter: "BBRI", inputType: 1, alertOnOff: true, alertInput: String(last) } } },
  });
  assert.ok(set.ok && set.value.status === 200, JSON.stringify(set.value));
  const alerted = shell.locator('[data-testid="notification-list"] .kp-notification-item', { hasText: "BBRI reached " });
  await alerted.first().waitFor({ timeout: scaled(30000) });
  assert.equal((await alerted.first().innerText()).replace(/\s+/g, " ").trim(), `Price Alert BBRI reached ${last} (alert <= ${last})`);
  // And on the desktop, through the session's notification daemon.
  const notice = await desktopNotice("the BBRI price alert", (n) => n.body.includes("BBRI reached"));
  assert.deepEqual(notice, { summary: "Price Alert", body: `BBRI reached ${last} (alert <= ${last})` });
  await shell.keyboard.press("Escape");
  assert.equal((await day(STOCK)).tradeSummary.volumeLot, lots, "no trade in the break");
});

step("the pre-closing shows the book's IEP, then the market closes", async () => {
  const book = frame("stk-order-book");
  // An exchange second a tick from shortly before each session: each lasts minutes, long enough to
  // be looked at on a loaded machine.
  assert.equal((await moveDayOn("15:49:50", 1)).session, "OPEN_SESSION_2");
  await showsSession("Pre Closing");
  // The call auction: an indicative price and its rows in the book.
  await shell.waitForFunction(() => Number(document.querySelector('[data-testid="order-book"] [data-testid="ob-iep"]')?.textContent.replace(/\D/g, "")) > 0);
  await book.locator(".kp-ob-indicative").first().waitFor();

  assert.equal((await moveDayOn("16:00:50", 1)).session, "PRE_CLOSE_MATCHING");
  await showsSession("Post Trading");
  assert.equal((await moveDayOn("16:14:50", 1)).session, "POST_TRADING");
  await showsSession("Market Closed");
  await closeFrame("stk-order-book");
  await emptyCanvas();
});

step("a cash withdrawal with the PIN shows in the RDN history; a monthly statement lands in Downloads", async () => {
  await choose(shell, "Settings", "Online Cash Withdrawal");
  const form = shell.locator('[data-testid="online-cash-withdrawal"]');
  await shell.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="available-cash"]')?.textContent ?? ""));
  const available = number(await form.getByTestId("available-cash").textContent());
  await form.getByLabel("Withdrawal Amount").fill("150000");
  await form.getByRole("button", { name: "Withdraw", exact: true }).click();
  await shell.locator('[data-testid="pin-form"]').waitFor();
  await shell.keyboard.type("123456");
  await form.getByRole("status").filter({ hasText: "Withdrawal request received" }).waitFor();
  await shell.waitForFunction((want) => document.querySelector('[data-testid="available-cash"]')?.textContent === want, thousands(available - 150000));
  await closeFrame("stk-online-cash-withdrawal");

  await withdrawalInHistory(shell, "150.000");
  await closeFrame("stk-rdn-history");

  const file = await downloadMonthlyStatement(shell, ACCOUNT);
  assert.equal(readFileSync(file).subarray(0, 5).toString("latin1"), "%PDF-");
  await closeFrame("stk-account-statement");
  await emptyCanvas();
});

// Demo's fund orders wait for the next fund day's NAV, which is fixed as that day begins
// (sandbox.json moves the calendar), and the flow moves the fund clock on to that day.
const mutual = (kind) => shell.locator(`[data-screen="MutualScreen"] [data-testid="widget-${kind}"]`);

async function toAccount(account, screen) {
  await clearToasts(shell);
  await shell.getByTestId("layout-header").getByTestId("account-selector").click();
  await shell.getByTestId("layout-header").getByTestId(`account-${account}`).click();
  await shell.locator(`[data-screen="${screen}"]`).waitFor();
}

// The next fund day, and demo back at the fund account, whose holdings the page reads as it opens.
async function nextFundDay() {
  await moveFundDayOn(core);
  await toAccount(ACCOUNT, "StockScreen");
  await toAccount(FUND_ACCOUNT, "MutualScreen");
}

// Today's fund orders, read afresh as the list opens; `status` of the fund's order of `type`.
async function fundOrderShows(fund, type, status) {
  await choose(shell, "Order", "Order List");
  const list = mutual("mtl-order-list");
  const row = list.locator("tr").filter({ hasText: fund.name }).filter({ has: shell.locator("td", { hasText: new RegExp(`^${type}$`) }) });
  await row.getByText(status, { exact: true }).first().waitFor();
  await list.getByRole("button", { name: "Close", exact: true }).click();
  await list.waitFor({ state: "detached" });
}

step("a fund subscription waits for the next fund day and is allotted at its NAV; half of it redeemed", async () => {
  await toAccount(FUND_ACCOUNT, "MutualScreen");
  const fund = (await fundCatalogue(core)).find((f) => Number(f.subcr_min_val) <= 1_000_000);
  assert.ok(fund, "a fund that takes a subscription of 1.000.000");

  await choose(shell, "Order", "Buy Order");
  const buy = mutual("mtl-buy-order");
  await buy.waitFor();
  if (await buy.getByText("Widget Locked").isVisible()) await enterPin(shell);
  const pickFund = buy.getByLabel("Mutual fund to buy", { exact: true });
  await pickFund.click();
  await pickFund.fill(fund.shortname);
  await buy.getByRole("option", { name: fund.shortname, exact: true }).click();
  await buy.getByLabel("Subscription Amount", { exact: true }).fill("1.000.000");
  await buy.getByRole("checkbox").check();
  const subscriptionSent = await toastMark(shell);
  await buy.getByRole("button", { name: "Submit Buy", exact: true }).click();
  await toastShown(shell, "Cool, your order is being processed!", subscriptionSent);
  await clearToasts(shell);
  await mutual("mtl-buy-order").getByRole("button", { name: "Close", exact: true }).click();

  // Before its NAV is fixed the order waits, and the fund portfolio holds none of it.
  await fundOrderShows(fund, "Subscribe", "On Process");
  assert.equal(Number((await fundHolding(core, fund.id))?.unit_val ?? 0), 0, "no units before the NAV");
  await choose(shell, "Account", "Portfolio");
  const portfolio = mutual("mtl-portfolio");
  await portfolio.getByText("No Portfolio List", { exact: true }).waitFor();
  await portfolio.getByRole("button", { name: "Close", exact: true }).click();
  await portfolio.waitFor({ state: "detached" });

  // The next fund day: the amount at that day's NAV, as the broker serves it, in the fund portfolio.
  await nextFundDay();
  const priced = (await fundCatalogue(core)).find((f) => f.id === fund.id);
  assert.notEqual(priced.nav_date, fund.nav_date, "the catalogue is of the next fund day");
  const held = await fundHolding(core, fund.id);
  assert.ok(held, "the subscription was allotted");
  assert.ok(Math.abs(Number(held.unit_val) - 1_000_000 / Number(priced.nav)) < 0.001, `${held.unit_val} units at ${priced.nav}`);
  await fundOrderShows(fund, "Subscribe", "Approved");
  await choose(shell, "Account", "Portfolio");
  const row = portfolio.locator("tr", { hasText: fund.name }).first();
  await row.getByText(units(Number(held.unit_val)), { exact: true }).waitFor();

  // Half of it redeemed from the portfolio's row: it waits for the fund day after, then the row holds the rest.
  await row.getByTitle("Sell", { exact: true }).click();
  const sell = mutual("mtl-sell-order");
  await sell.getByRole("button", { name: "50%", exact: true }).click();
  const redemptionSent = await toastMark(shell);
  await sell.getByRole("button", { name: "Submit Sell", exact: true }).click();
  await toastShown(shell, "Cool, your order is being processed!", redemptionSent);
  await clearToasts(shell);
  await sell.getByRole("button", { name: "Close", exact: true }).click();
  await portfolio.getByRole("button", { name: "Close", exact: true }).click();
  await portfolio.waitFor({ state: "detached" });
  await fundOrderShows(fund, "Redeem", "On Process");
  await nextFundDay();
  const rest = await fundHolding(core, fund.id);
  assert.ok(Math.abs(Number(rest.unit_val) - Number(held.unit_val) / 2) < 0.001, `${rest.unit_val} of ${held.unit_val} left`);
  await fundOrderShows(fund, "Redeem", "Approved");
  await choose(shell, "Account", "Portfolio");
  await portfolio.locator("tr", { hasText: fund.name }).first().getByText(units(Number(rest.unit_val)), { exact: true }).waitFor();
  await portfolio.getByRole("button", { name: "Close", exact: true }).click();
  await portfolio.waitFor({ state: "detached" });
  await toAccount(ACCOUNT, "StockScreen");
  await emptyCanvas();
});

step("the day's desk, the watchlist and the portfolio, is saved on the server as the workspace closes", async () => {
  await clearToasts(shell);
  const [watchlist, selector] = await openWatchlist(shell);
  await pick(watchlist.getByRole("combobox", { name: "Watchlist" }), "Trading Day");
  await showsCodes(shell, selector, ["BBCA", STOCK, "ASII"]);
  await choose(shell, "Account", "Portfolio");
  await shell.locator('[data-testid="portfolio-widget"] tr[data-row-index]').filter({ hasText: STOCK }).waitFor();
  desk = await layoutOf(shell);
  // A second frame of a kind has the kind's id and a suffix.
  assert.deepEqual(desk.map((w) => (w.id.startsWith("stk-watchlist") ? "stk-watchlist" : w.id)).sort(), ["stk-portfolio", "stk-watchlist"]);
  await saveAsTemplate(shell, /Market Overview/, "Trading Day Desk");
  await toChooser(shell);
  await tile(shell, "Saved Template", "Trading Day Desk").waitFor();
});

step("the sign-out leaves no stream connection, no push listener and no token, on disk or in the core", async () => {
  assert.ok(connectionsTo(MARKET_PORT) > 0, "the market-data stream was connected while signed in");
  assert.ok(connectionsTo(PUSH_CONNECTION_PORT) > 0, "the push listener was connected while signed in");
  await clearToasts(shell);
  await signOut(shell);
  const open = () => connectionsTo(MARKET_PORT) + connectionsTo(PUSH_CONNECTION_PORT);
  for (const until = Date.now() + scaled(30000); Date.now() < until && open() > 0; ) await shell.waitForTimeout(200);
  assert.equal(connectionsTo(MARKET_PORT), 0, "the stream connection ended with the session");
  assert.equal(connectionsTo(PUSH_CONNECTION_PORT), 0, "the push listener ended with the session");
  for (const command of ["get_user_access_token", "get_user_refresh_token"]) {
    const held = await invoke(panel, command);
    assert.ok(!held.ok || !held.value, `${command} after the sign-out: ${JSON.stringify(held.value)}`);
  }
  for (const [name, value] of Object.entries({ user: tokens.user, refresh: tokens.refresh })) {
    assert.deepEqual(profileFilesHolding(value), [], `the ${name} token is in no file`);
  }
});

step("signed in in a fresh profile, the saved desk comes back as it was left, with the day's list and holding", async () => {
  const fresh = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  try {
    const other = await fresh.newPage();
    other.setDefaultTimeout(scaled(60000));
    await signInToChooser(other);
    await openTile(other, "Saved Template", "Trading Day Desk");
    for (const { id } of desk) await other.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`).waitFor();
    assert.deepEqual(await layoutOf(other), desk);
    const watchlist = desk.find((w) => w.id.startsWith("stk-watchlist")).id;
    await showsCodes(other, `[data-screen="StockScreen"] [data-testid="widget-${watchlist}"]`, ["BBCA", STOCK, "ASII"]);
  } finally {
    await fresh.close();
  }
});

step("the program's log of the day holds no error line, and no warning the user guide does not explain", async () => {
  const { errors, unexplained } = logProblems();
  assert.deepEqual(errors, []);
  assert.deepEqual(unexplained, []);
});

// The program's own window, as the user meets it on the sandbox: What's New on the first start, the
// sign-in as demo, a widget opened from the header's menu with its prices moving, a limit buy with
// the PIN, the order in the order list and withdrawn there, the portfolio's cash as the broker
// holds it, the stock detail's research and broker summary, a fund subscription allotted at the
// next fund day's NAV into the fund portfolio and half of it redeemed from there, a price alert
// that fires under the bell and on the desktop, and the sign-out, after which no stream connection,
// no push listener and no token is left. No other page is open: the window is the one the core and
// the user talk to. A step after a failed one is skipped. Each step leaves a screenshot of the
// window as the user saw it, in real-window/ of the build folder; a failed one also where
// KOVRAPLUS_BROWSER_LOGS points.
//
// Started by tests/e2e/browser/run with this file (scripts/test does).
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { FUND_ACCOUNT, fundCash, fundCatalogue, fundHolding, moveFundDayOn, units } from "../browser/fund_flows.mjs";
import { ACCOUNT, STOCK } from "../browser/order_flows.mjs";
import { logProblems } from "../browser/program_log.mjs";
import { PUSH_CONNECTION_PORT, connectionsTo, profileFilesHolding } from "../browser/session_traces.mjs";
import { MARKET_PORT, desktopNotice, scaled, startSandbox, thousands } from "../browser/support.mjs";
import { RealWindow } from "./window_driver.mjs";
import { closeFrame, frame, openFrame, openFrameOn, signInFirstTime, toAccount, typePin } from "./window_flows.mjs";

let servers;
let win;
let failedAt = "";
// What the steps hand on: the resting buy's id and price.
let resting;
// The stock of the price alert.
const ALERT_STOCK = "BBRI";
// Where each step's screenshot goes: beside the program that ran.
const SHOTS = join(dirname(process.env.KOVRAPLUS_BINARY ?? "build/kovraplus"), "real-window");
let stepNumber = 0;
// The running step's screenshot, and whether the step has made it already.
let shot = "";
let shotMade = false;

/** The window as the user sees it now, as the running step's screenshot (before its frames close). */
async function seen() {
  shotMade = true;
  await win.screenshot(join(SHOTS, shot));
}

before(
  async () => {
    // As ./run started it before the program, from sandbox.json: the program's calls at its start
    // and its push registration at the sign-in find the broker's servers up, as a user's do.
    servers = await startSandbox(JSON.parse(readFileSync(new URL("./sandbox.json", import.meta.url), "utf8")));
    if (servers.missing) return;
    // This run's screenshots only: none of an earlier run's left beside them.
    rmSync(SHOTS, { recursive: true, force: true });
    win = await RealWindow.open();
  },
  { timeout: scaled(120000) },
);

after(async () => {
  win?.close();
  await servers?.stop();
});

function step(name, body) {
  const file = `${String(++stepNumber).padStart(2, "0")}-${name.slice(0, 40).replace(/\W+/g, "-").replace(/-$/, "")}.png`;
  test(name, async (t) => {
    if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
    if (failedAt) return t.skip(`the window stopped at "${failedAt}"`);
    shot = file;
    shotMade = false;
    try {
      await body();
    } catch (e) {
      failedAt = name;
      const dir = process.env.KOVRAPLUS_BROWSER_LOGS;
      if (dir) await win.screenshot(join(dir, `real-window-${shot}`)).catch(() => undefined);
      throw e;
    } finally {
      // A screenshot that cannot be made fails no step: the step's own checks say what went wrong.
      if (!shotMade) await win.screenshot(join(SHOTS, shot)).catch((e) => t.diagnostic(`no screenshot ${shot}: ${e.message}`));
    }
  });
}

/** The account's orders of today as the broker answers the window's core. */
async function brokerOrders() {
  const answer = await win.invoke("get_order_list_stock", { clientCode: ACCOUNT });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  return answer.value.data ?? [];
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
  // The first workspace's frames draw the market's trades and its top stocks, not their placeholders.
  await win.waitFor("the running trade's rows", () => !!document.querySelector('[data-screen="StockScreen"] [data-testid^="widget-stk-live-trade"] tbody tr[data-row-index]'));
  await win.waitFor("the top 50's stocks", (s) => !!document.querySelector(`:is(${s}) [data-testid="top50-code"]`), frame("stk-top-50-stocks"));
  await seen();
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
  await seen();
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
  await closeFrame(win, widget);

  await openFrame(win, "stk-order-list", "Order", "Order List");
  await win.waitFor(`the open buy of ${STOCK} at ${thousands(price)} in the order list`, ([code, at]) =>
    [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes(code) && r.textContent.includes("Open") && r.textContent.includes(at)),
    [STOCK, thousands(price)],
  );
  const open = (await brokerOrders()).filter((o) => o.stockCode === STOCK && o.ordPrice === price && o.status === "O");
  assert.equal(open.length, 1, JSON.stringify(open));
  resting = { id: open[0].orderID, price };
  await seen();
});

step("the resting buy withdrawn from the order list shows as cancelled there and at the broker", async () => {
  const list = frame("stk-order-list");
  await win.click(`:is(${list}) button`, `Withdraw ${resting.id}`);
  await win.click(`:is(${list}) button`, "Withdraw");
  await win.waitFor(`the withdrawn buy at ${thousands(resting.price)} as cancelled`, (at) =>
    [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes("Cancelled") && r.textContent.includes(at)),
    thousands(resting.price),
  );
  const withdrawn = (await brokerOrders()).find((o) => o.orderID === resting.id);
  assert.equal(withdrawn?.status, "W", JSON.stringify(withdrawn));
  await seen();
  await closeFrame(win, list);
});

step("the portfolio shows the cash the broker holds for the account", async () => {
  const cash = await win.invoke("get_account_cash_position", { clientCode: ACCOUNT });
  assert.ok(cash.ok, JSON.stringify(cash.value));
  const balance = cash.value.AccCashPos?.accCashPosInfo?.[0]?.cashBalance;
  assert.equal(typeof balance, "number", JSON.stringify(cash.value));
  const portfolio = await openFrame(win, "stk-portfolio", "Account", "Portfolio");
  await win.waitFor(`the cash balance ${thousands(balance)}`, ([s, want]) => document.querySelector(`:is(${s}) [data-testid="cash-balance"]`)?.textContent === want, [portfolio, thousands(balance)]);
  await seen();
  await closeFrame(win, portfolio);
});

step("the stock detail shows the company, its key statistics and the broker summary of the day's lots", async () => {
  const detail = await openFrame(win, "stk-stock-detail", "Quote", "Stock Detail");
  const search = `:is(${detail}) .kp-sd-search input[role="combobox"]`;
  await win.fill(search, STOCK);
  await win.waitFor(`${STOCK} among the choices`, (c) => [...document.querySelectorAll('[role="option"]')].some((o) => o.textContent.includes(c)), STOCK);
  await win.key("Enter", search);
  await win.waitFor("the company's name", (s) => document.querySelector(`:is(${s}) [data-testid="stock-detail-name"]`)?.textContent === "Telkom Indonesia (Persero) Tbk.", detail);

  const stats = await win.invoke("get_key_statistics", { stock: STOCK });
  assert.ok(stats.ok, JSON.stringify(stats.value));
  await win.click(`:is(${detail}) [role="tab"]`, "Key Stats");
  await win.waitFor(`the revenue ${stats.value.incomeStatement.revenueTtm}`, ([s, want]) =>
    (document.querySelector(`:is(${s}) [data-testid="ks-incomeStatement"]`)?.textContent ?? "").includes(want),
    [detail, stats.value.incomeStatement.revenueTtm],
  );

  // Today's brokers of the stock: their lots are the market's lots of the day so far.
  const traded = async () => {
    const answer = await win.invoke("get_marketinfo_latestprice", { stockCode: STOCK });
    assert.ok(answer.ok, JSON.stringify(answer.value));
    return answer.value.curMsgInfo[0].tradeSummary.volumeLot;
  };
  const before = await traded();
  await win.click(`:is(${detail}) [role="tab"]`, "Broker Summary");
  const lots = await win.waitFor("the broker summary's lots", ([s, code]) => {
    const total = document.querySelector(`:is(${s}) [data-testid="broker-summary"][data-stock="${code}"] [data-testid="total-lot"]`);
    const n = Number(total?.getAttribute("title")?.replace(/\./g, ""));
    return n > 0 ? n : 0;
  }, [detail, STOCK]);
  const after = await traded();
  assert.ok(before <= lots && lots <= after, `${before} <= ${lots} <= ${after}`);
  // What the user looks at: the brokers' rows, not the table's spinner of a load.
  await win.waitFor("the broker summary's rows", ([s, code]) => {
    const view = document.querySelector(`:is(${s}) [data-testid="broker-summary"][data-stock="${code}"]`);
    return !!view && !view.querySelector('[data-testid="table-loading"]') && !!view.querySelector("tbody tr[data-row-index]");
  }, [detail, STOCK]);
  await seen();
  await closeFrame(win, detail);
});

// Demo's fund orders wait for the next fund day, whose NAV is fixed as it begins (sandbox.json
// moves the calendar); the steps move the fund clock on to it. What they hand on: the fund and the
// units allotted.
let fund;
let allotted;
const core = (cmd, args) => win.invoke(cmd, args);

// The next fund day, and demo back at the fund account, whose holdings the page reads as it opens.
async function nextFundDay() {
  await moveFundDayOn(core);
  await toAccount(win, ACCOUNT, "StockScreen");
  await toAccount(win, FUND_ACCOUNT, "MutualScreen");
}

/** Today's fund orders, read afresh as the list opens: the order of `type` of the fund shows `status`. */
async function fundOrderShows(type, status) {
  const list = await openFrameOn(win, "MutualScreen", "mtl-order-list", "Order", "Order List");
  await win.waitFor(`the ${type} of ${fund.name} as ${status}`, ([s, name, t, want]) =>
    [...document.querySelectorAll(`:is(${s}) tr`)].some((r) => {
      const cells = [...r.querySelectorAll("td")].map((c) => c.textContent.trim());
      return r.textContent.includes(name) && cells.includes(t) && cells.includes(want);
    }),
    [list, fund.name, type, status],
  );
  await closeFrame(win, list);
}

/** Opens the fund portfolio and waits until the fund's row shows `held` units and the broker's cash
 * the funds may take, which is `cash`. */
async function portfolioShows(held, cash) {
  const portfolio = await openFrameOn(win, "MutualScreen", "mtl-portfolio", "Account", "Portfolio");
  await win.waitFor(`${fund.name} with ${units(held)} units in the fund portfolio`, ([s, name, want]) =>
    [...document.querySelectorAll(`:is(${s}) tr`)].some((r) => r.textContent.includes(name) && [...r.querySelectorAll("td, td *")].some((c) => c.textContent.trim() === want)),
    [portfolio, fund.name, units(held)],
  );
  // The cash the funds may take is the stock account's, as the broker holds it.
  const power = await fundCash(core);
  assert.equal(power, cash, "the cash the fund orders moved");
  await win.waitFor(`the cash available ${thousands(power)}`, ([s, want]) => document.querySelector(`:is(${s}) [data-testid="cash-available"]`)?.textContent === want, [portfolio, thousands(power)]);
  return portfolio;
}

step("a fund subscription of 1.000.000 waits for the next fund day, then holds its units at that day's NAV", async () => {
  await toAccount(win, FUND_ACCOUNT, "MutualScreen");
  fund = (await fundCatalogue(core)).find((f) => Number(f.subcr_min_val) <= 1_000_000);
  assert.ok(fund, "a fund that takes a subscription of 1.000.000");
  const cashBefore = await fundCash(core);

  const buy = await openFrameOn(win, "MutualScreen", "mtl-buy-order", "Order", "Buy Order");
  await win.fill(`:is(${buy}) input[aria-label="Mutual fund to buy"]`, fund.shortname);
  await win.click('[role="option"]', fund.shortname);
  await win.waitFor(`the NAV of ${fund.shortname} in the form`, (s) => /Rp\s*\d/.test(document.querySelector(`:is(${s}) .kp-fund-facts`)?.innerText ?? ""), buy);
  await win.fill(`:is(${buy}) input[aria-label="Subscription Amount"]`, "1.000.000");
  await win.waitFor("the amount as typed", (s) => document.querySelector(`:is(${s}) input[aria-label="Subscription Amount"]`)?.value === "1.000.000", buy);
  await win.click(`:is(${buy}) .kp-fund-consent input[type="checkbox"]`);
  await win.click(`:is(${buy}) button`, "Submit Buy");
  await win.waitFor("the order's notice", () => document.body.innerText.includes("Cool, your order is being processed!"));
  await closeFrame(win, buy);

  // Before its NAV is fixed the order waits, and the fund portfolio holds none of it.
  await fundOrderShows("Subscribe", "On Process");
  assert.equal(Number((await fundHolding(core, fund.id))?.unit_val ?? 0), 0, "no units before the NAV");
  const empty = await openFrameOn(win, "MutualScreen", "mtl-portfolio", "Account", "Portfolio");
  await win.waitFor("the empty fund portfolio", (s) => (document.querySelector(s)?.innerText ?? "").includes("No Portfolio List"), empty);
  await closeFrame(win, empty);

  // The next fund day: the amount at that day's NAV, as the broker serves it, in the fund portfolio.
  await nextFundDay();
  const priced = (await fundCatalogue(core)).find((f) => f.id === fund.id);
  assert.notEqual(priced.nav_date, fund.nav_date, "the catalogue is of the next fund day");
  const held = await fundHolding(core, fund.id);
  assert.ok(held, "the subscription was allotted");
  allotted = Number(held.unit_val);
  assert.ok(Math.abs(allotted - 1_000_000 / Number(priced.nav)) < 0.001, `${held.unit_val} units at ${priced.nav}`);
  await fundOrderShows("Subscribe", "Approved");
  await portfolioShows(allotted, cashBefore - 1_000_000);
  await seen();
});

step("half the fund holding redeemed from its portfolio row leaves the other half after the next fund day", async () => {
  const portfolio = frame("mtl-portfolio", "MutualScreen");
  const cashBefore = await fundCash(core);
  const soldBefore = Number((await fundHolding(core, fund.id)).sell_value);
  await win.waitFor(`the Sell button of ${fund.name}'s row`, ([s, name], d) => {
    const row = [...document.querySelectorAll(`:is(${s}) tr`)].find((r) => r.textContent.includes(name));
    const sell = row?.querySelector('button[title="Sell"]');
    if (!sell || !d.visible(sell)) return false;
    d.press(sell);
    return true;
  }, [portfolio, fund.name]);
  const sell = frame("mtl-sell-order", "MutualScreen");
  await win.waitFor("the sell form", (s) => !!document.querySelector(s), sell);
  // The buy's notice gone first: the sell's own is waited for.
  await win.gone("[data-sonner-toast]");
  await win.click(`:is(${sell}) button`, "50%");
  await win.click(`:is(${sell}) button`, "Submit Sell");
  await win.waitFor("the order's notice", () => document.body.innerText.includes("Cool, your order is being processed!"));
  await closeFrame(win, sell);
  await closeFrame(win, portfolio);

  await fundOrderShows("Redeem", "On Process");
  await nextFundDay();
  const left = await fundHolding(core, fund.id);
  const rest = Number(left?.unit_val ?? 0);
  assert.ok(Math.abs(rest - allotted / 2) < 0.001, `${rest} of ${allotted} left`);
  await fundOrderShows("Redeem", "Approved");
  // The calendar pays the redemption out on its NAV day: its worth comes back to the cash.
  const payout = Number(left.sell_value) - soldBefore;
  assert.ok(payout > 0, `the redemption's worth: ${left.sell_value}`);
  const after = await portfolioShows(rest, cashBefore + payout);
  await seen();
  await closeFrame(win, after);
  await toAccount(win, ACCOUNT, "StockScreen");
});

step("a price alert at the market's price fires, under the bell and as a desktop notice", async () => {
  const latest = await win.invoke("get_marketinfo_latestprice", { stockCode: ALERT_STOCK });
  assert.ok(latest.ok, JSON.stringify(latest.value));
  const last = latest.value.curMsgInfo[0].latestPrice.last;
  assert.ok(last > 0, `${ALERT_STOCK} has a last price`);
  // The page sets no price alert itself; the broker's alert service takes it as the core sends it.
  const set = await win.invoke("set_alert", {
    body: { subsType: 2, alertInfo: { alertKey: null, alertData: { alertType: 2, parameter: ALERT_STOCK, inputType: 1, alertOnOff: true, alertInput: String(last) } } },
  });
  assert.ok(set.ok && set.value.status === 200, JSON.stringify(set.value));
  await win.click('[data-testid="notification-bell"]');
  const listed = await win.waitFor(`the ${ALERT_STOCK} alert under the bell`, (code) =>
    [...document.querySelectorAll('[data-testid="notification-list"] .kp-notification-item')].map((n) => n.innerText.replace(/\s+/g, " ").trim()).find((n) => n.includes(`${code} reached `)) ?? "",
    ALERT_STOCK,
  );
  assert.match(listed, new RegExp(`^Price Alert ${ALERT_STOCK} reached \\d+ \\(alert [<>]= ${last}\\)$`));
  const notice = await desktopNotice(`the ${ALERT_STOCK} price alert`, (n) => n.body.includes(`${ALERT_STOCK} reached`));
  assert.deepEqual(notice, { summary: "Price Alert", body: listed.replace(/^Price Alert /, "") });
  await seen();
  await win.key("Escape");
});

step("the sign-out leads to the sign-in, and leaves no stream connection, no push listener and no token", async () => {
  const tokens = {};
  for (const command of ["get_user_access_token", "get_user_refresh_token"]) {
    const held = await win.invoke(command);
    assert.ok(held.ok && held.value?.length > 20, `${command} while signed in`);
    tokens[command] = held.value;
  }
  assert.ok(connectionsTo(MARKET_PORT) > 0, "the market-data stream was connected while signed in");
  assert.ok(connectionsTo(PUSH_CONNECTION_PORT) > 0, "the push listener was connected while signed in");
  await win.click('[data-testid="layout-header"] [data-testid="account-selector"]');
  await win.click(".kp-logout");
  await win.waitFor("the sign-in screen", (_, d) => d.visible(document.querySelector('[data-screen="LoginScreen"]')));
  for (const command of ["get_user_access_token", "get_user_refresh_token"]) {
    const held = await win.invoke(command);
    assert.ok(!held.ok || !held.value, `${command} after the sign-out: ${JSON.stringify(held.value)}`);
    assert.deepEqual(profileFilesHolding(tokens[command]), [], `the token of ${command} is in no file`);
  }
  const open = () => connectionsTo(MARKET_PORT) + connectionsTo(PUSH_CONNECTION_PORT);
  for (const until = Date.now() + scaled(30000); Date.now() < until && open() > 0; ) await new Promise((r) => setTimeout(r, 200));
  assert.equal(connectionsTo(MARKET_PORT), 0, "the stream connection ended with the session");
  assert.equal(connectionsTo(PUSH_CONNECTION_PORT), 0, "the push listener ended with the session");
});

step("the program's log of the window's run holds no error line, and no warning the user guide does not explain", async () => {
  const { errors, unexplained } = logProblems();
  assert.deepEqual(errors, []);
  assert.deepEqual(unexplained, []);
});

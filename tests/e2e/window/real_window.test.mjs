// The program's own window through the trading day, as the user meets it on the sandbox: What's New
// on the first start, the sign-in as demo (the start's figure in the log once), a widget opened from
// the header's menu with its prices moving, a watchlist of three live stocks, a limit buy with the
// PIN that rests and a crossing buy that fills in parts, each part a pushed notice, the resting one
// amended and withdrawn, the trade list and the portfolio after them, the stock detail's research
// and broker summary, the e-IPO frame, the day moving on (the sandbox's fast day) through the break,
// where a price alert fires under the bell and on the desktop, and the pre-closing to the close, a
// cash withdrawal with the PIN in the RDN history and a monthly statement in Downloads, a fund
// subscription allotted at the next fund day's NAV into the fund portfolio and half of it redeemed
// from there, the desk saved, the sign-out, after which no stream connection, no push listener and
// no token is left, and the desk restored in an emptied profile. No other page is open: the window
// is the one the core and the user talk to. A step after a failed one is skipped. Each step leaves
// a screenshot of the window as the user saw it, in real-window/ of the build folder; a failed one
// also where KOVRAPLUS_BROWSER_LOGS points.
//
// Started by tests/e2e/browser/run with this file (scripts/test does).
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { STATEMENT_SAVED, savedStatement, statementMonth } from "../browser/account_flows.mjs";
import { FUND_ACCOUNT, fundCash, fundCatalogue, fundHolding, moveFundDayOn, units } from "../browser/fund_flows.mjs";
import { moveMarketDayOn, sessionReads } from "../browser/market_day.mjs";
import { ACCOUNT, STOCK, number, restingPriceOf, tickAt } from "../browser/order_flows.mjs";
import { logProblems, programLines } from "../browser/program_log.mjs";
import { PUSH_CONNECTION_PORT, connectionsTo, profileFilesHolding } from "../browser/session_traces.mjs";
import { MARKET_PORT, desktopNotice, scaled, startSandbox, thousands } from "../browser/support.mjs";
import { WATCHLISTS, listsCodes, stockRows } from "../browser/watchlist_flows.mjs";
import { layoutOf } from "../browser/workspace_flows.mjs";
import { RealWindow } from "./window_driver.mjs";
import { choose, closeFrame, closeNotices, frame, openFrame, openFrameOn, pickIn, signInFirstTime, toAccount, typePin } from "./window_flows.mjs";

let servers;
let win;
let failedAt = "";
// What the steps hand on: the resting buy's id, price and tick, and the crossing buy as the broker lists it.
let resting;
let crossing;
// The crossing buy's lots: more than any one trade of the market, so that it fills in parts.
const CROSSING_LOTS = 260;
// The program's log line of a sign-in, and its line of the start's figure.
const SIGNED_IN = /Token refresh loops restarted after login/;
const WORKSPACE_READY = /\[INFO\] Workspace ready after \d+\.\d s$/;
// The stocks of the day's watchlist.
const WATCHED = ["BBCA", STOCK, "ASII"];
// The e-IPO site's background and its links' colour.
const SITE_BACKGROUND = [0x16, 0x1a, 0x25];
const SITE_LINK = [0xf2, 0x8c, 0x28];
// The cash withdrawn, and the name the day's desk is saved under.
const WITHDRAWN = 150000;
const DESK = "Trading Day Desk";
// The desk as it was saved: its frames' ids, places and sizes.
let desk;
// The stock of the price alert.
const ALERT_STOCK = "BBRI";
// Where each step's screenshot goes: beside the program that ran.
const SHOTS = join(dirname(process.env.KOVRAPLUS_BINARY ?? "build/kovraplus"), "real-window");
let stepNumber = 0;
// The core's commands, as the window's page has them answered.
const core = (cmd, args) => win.invoke(cmd, args);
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

/** Waits until the broker lists an order of today that `want` takes; answers it. */
async function waitForOrder(want, what, timeout = scaled(30000)) {
  for (const until = Date.now() + timeout; Date.now() < until; ) {
    const found = (await brokerOrders()).find(want);
    if (found) return found;
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.fail(`the broker never listed ${what}`);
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
  // The start's figure, once the signed-in workspace is on screen: one line, after the sign-in's.
  for (const until = Date.now() + scaled(30000); Date.now() < until && !programLines(WORKSPACE_READY).length; ) await new Promise((r) => setTimeout(r, 200));
  const [signedIn, ready] = [SIGNED_IN, WORKSPACE_READY].map((p) => programLines(p).length);
  assert.equal(ready, 1, programLines(WORKSPACE_READY).join("\n"));
  const order = programLines(new RegExp(`${SIGNED_IN.source}|${WORKSPACE_READY.source}`));
  assert.ok(signedIn > 0 && WORKSPACE_READY.test(order.at(-1)), `the sign-in, then the workspace: ${order.join("\n")}`);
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

step("a watchlist of three stocks, each row live", async () => {
  const ids = () => win.evaluate((s) => [...document.querySelectorAll(s)].map((f) => f.dataset.testid), WATCHLISTS);
  const before = await ids();
  await choose(win, "Quote", "Watchlist");
  const id = await win.waitFor("a new watchlist frame", ([s, had]) => [...document.querySelectorAll(s)].map((f) => f.dataset.testid).find((i) => !had.includes(i)) ?? "", [WATCHLISTS, before]);
  const watchlist = `[data-screen="StockScreen"] [data-testid="${id}"]`;
  await pickIn(win, watchlist, "Watchlist", "+ Add new Watchlist");
  const create = `:is(${watchlist}) [role="dialog"][aria-label="Add New Watchlist"]`;
  await win.fill(`${create} input`, "Trading Day");
  await win.click(`${create} button[type="submit"]`, "Submit");
  await win.gone(create);
  await win.waitFor("the list Trading Day chosen", (s) => document.querySelector(`:is(${s}) [role="combobox"][aria-label="Watchlist"]`)?.dataset.value === "Trading Day", watchlist);
  // Each stock typed in the picker and taken with Enter, which clears the field for the next.
  await win.click(`:is(${watchlist}) button`, "Add Watchlist");
  const search = `:is(${watchlist}) [role="dialog"][aria-label="Search"] input[placeholder="Search"]`;
  for (const code of WATCHED) {
    await win.fill(search, code);
    await win.key("Enter", search);
    await win.waitFor(`${code} in the list`, ([s, c]) => !!document.querySelector(`:is(${s}) button[aria-label="Remove ${c}"]`), [watchlist, code]);
    await win.waitFor("the picker's field cleared", (f) => document.querySelector(f)?.value === "", search);
  }
  await win.key("Escape", search);
  await win.gone(`:is(${watchlist}) [role="dialog"][aria-label="Search"]`);
  await win.waitFor(`the list of ${WATCHED}`, listsCodes, [watchlist, WATCHED]);
  // The rows carry the market's prices, and they move.
  const priced = (rows) => rows.length === WATCHED.length && rows.every((r) => /\d\.\d{3}/.test(r));
  const rows = () => win.evaluate(stockRows, watchlist);
  for (const until = Date.now() + scaled(30000); Date.now() < until && !priced(await rows()); ) await new Promise((r) => setTimeout(r, 200));
  assert.ok(priced(await rows()), `the rows carry prices: ${await rows()}`);
  await moves(() => win.evaluate(stockRows, watchlist), "the watchlist's rows");
  await seen();
  await closeFrame(win, watchlist);
});

step("a limit buy under the market rests; a crossing buy fills in parts, each part a pushed Trade Done notice", async () => {
  const book = await win.invoke("get_order_book", { stockCode: STOCK, all: false });
  assert.ok(book.ok, JSON.stringify(book.value));
  const { price, tick } = await restingPriceOf(win, book.value.curMsgInfo[0].obSummary);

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
  const dialog = `:is(${widget}) [data-testid="order-confirmation-buy"]`;
  /** The buy sent as the user sends it: price and lots typed, the confirmation read and taken with Enter. */
  const buy = async (at, lots) => {
    await win.fill(`${form} input[name="ordPrice"]`, String(at));
    await win.key("Tab", `${form} input[name="ordPrice"]`);
    await win.fill(`${form} input[name="ordQty"]`, String(lots));
    await win.key("Tab", `${form} input[name="ordQty"]`);
    await win.click(`${form} button`, "Submit Buy");
    const confirmation = await win.waitFor("the order confirmation", (s) => document.querySelector(s)?.innerText ?? "", dialog);
    assert.match(confirmation, new RegExp(STOCK));
    assert.match(confirmation, new RegExp(thousands(at)));
    await win.key("Enter");
    await win.gone(dialog);
    await win.waitFor("the order's notice", () => document.body.innerText.includes("Cool, your order is being processed"));
  };

  // Below the market: it rests.
  await buy(price, 1);
  const open = await waitForOrder((o) => o.stockCode === STOCK && o.ordPrice === price && o.status === "O", `the open buy at ${price}`);
  resting = { id: open.orderID, price, tick };

  // Above the best offer and larger than any one trade of the market (at most 250 lots): the
  // market's trades fill it in two parts or more.
  const now = await win.invoke("get_order_book", { stockCode: STOCK, all: false });
  const offer = now.value.curMsgInfo[0].obSummary.bestOfferPrice;
  const high = offer + 5 * (await tickAt(win, offer));
  await win.gone("[data-sonner-toast]");
  await buy(high, CROSSING_LOTS);
  crossing = await waitForOrder((o) => o.stockCode === STOCK && o.ordPrice === high && o.status === "M", `the crossing buy at ${high} matched`, scaled(90000));
  assert.equal(crossing.ordQty, CROSSING_LOTS * 100);
  await closeFrame(win, widget);

  // The broker's notices of the fill, pushed to the installation, in the list under the bell.
  await win.click('[data-testid="notification-bell"]');
  const notices = () =>
    win.evaluate((id) => [...document.querySelectorAll('[data-testid="notification-list"] .kp-notification-item')].map((n) => n.innerText.replace(/\s+/g, " ").trim()).filter((n) => n.includes(`(order ${id})`)), crossing.orderID);
  await win.waitFor("the fill's last notice", (id) => [...document.querySelectorAll('[data-testid="notification-list"] .kp-notification-item')].some((n) => n.innerText.includes(`(order ${id})`) && n.innerText.includes("is fully matched")), crossing.orderID);
  const parts = (await notices()).filter((n) => n.startsWith("Trade Done"));
  const shares = parts.map((n) => Number(n.match(new RegExp(`^Trade Done Buy ${STOCK} (\\d+) shares at ${high} \\(order ${crossing.orderID}\\)$`))?.[1]));
  assert.ok(parts.length >= 2 && shares.every((n) => n > 0), `a notice of each part: ${JSON.stringify(parts)}`);
  assert.equal(shares.reduce((a, b) => a + b, 0), CROSSING_LOTS * 100, `the parts' shares: ${JSON.stringify(parts)}`);
  await seen();
  await closeNotices(win);
});

step("the order list shows both buys; the resting one amended a tick lower, then withdrawn; the trade list holds the fill", async () => {
  const list = await openFrame(win, "stk-order-list", "Order", "Order List");
  const lower = resting.price - resting.tick;
  await win.waitFor(`the open buy at ${thousands(resting.price)} and the matched one at ${thousands(crossing.ordPrice)}`, ([low, high]) => {
    const rows = [...document.querySelectorAll('[data-testid="order-list"] tr')].map((r) => r.textContent);
    return rows.some((r) => r.includes("Open") && r.includes(low)) && rows.some((r) => r.includes("Matched") && r.includes(high));
  }, [thousands(resting.price), thousands(crossing.ordPrice)]);

  await win.click(`:is(${list}) button`, `Amend ${resting.id}`);
  const amend = '[data-testid="widget-stk-amend-order"]';
  const priceField = `:is(${amend}) [data-testid="amend-order"] input[name="price"]`;
  await win.waitFor(`the amend form at ${resting.price}`, ([f, want]) => Number(document.querySelector(f)?.value.replace(/\D/g, "")) === want, [priceField, resting.price]);
  await win.fill(priceField, String(lower));
  await win.click(`:is(${amend}) button`, "Submit Amend");
  // The confirmation's own Amend button, beside its figures.
  await win.waitFor("the amend's confirmation, confirmed", (_, d) => {
    const figures = document.querySelector('[data-testid="amend-confirmation"]');
    for (let box = figures?.parentElement; box; box = box.parentElement) {
      const yes = [...box.querySelectorAll("button")].find((b) => b.textContent.trim() === "Amend" && d.visible(b));
      if (yes) return (d.press(yes), true);
    }
    return false;
  });
  await win.gone('[data-testid="amend-confirmation"]');
  await closeFrame(win, amend);
  await win.waitFor(`the open buy at ${thousands(lower)}`, (at) =>
    [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes("Open") && r.textContent.includes(at)),
    thousands(lower),
  );

  await win.click(`:is(${list}) button`, `Withdraw ${resting.id}`);
  await win.click(`:is(${list}) button`, "Withdraw");
  await win.waitFor(`the withdrawn buy at ${thousands(lower)} as cancelled`, (at) =>
    [...document.querySelectorAll('[data-testid="order-list"] tr')].some((r) => r.textContent.includes("Cancelled") && r.textContent.includes(at)),
    thousands(lower),
  );
  const withdrawn = (await brokerOrders()).find((o) => o.orderID === resting.id);
  assert.equal(withdrawn?.status, "W", JSON.stringify(withdrawn));
  assert.equal(withdrawn?.ordPrice, lower, JSON.stringify(withdrawn));
  await seen();
  await closeFrame(win, list);

  // The Trade List holds the crossing buy's trade: its lots at its price.
  const trades = await openFrame(win, "stk-trade-list", "Order", "Trade List");
  await win.waitFor(`the trade of ${CROSSING_LOTS} lots at ${thousands(crossing.ordPrice)}`, (want) =>
    [...document.querySelectorAll('[data-testid="trade-list"] tbody tr')].some((r) => want.every((t) => r.textContent.includes(t))),
    [STOCK, "BUY", thousands(crossing.ordPrice), String(CROSSING_LOTS), thousands(crossing.ordPrice * CROSSING_LOTS * 100)],
  );
  await closeFrame(win, trades);
});

step("the portfolio holds the bought lots and shows the cash the broker holds for the account", async () => {
  const cash = await win.invoke("get_account_cash_position", { clientCode: ACCOUNT });
  assert.ok(cash.ok, JSON.stringify(cash.value));
  const balance = cash.value.AccCashPos?.accCashPosInfo?.[0]?.cashBalance;
  assert.equal(typeof balance, "number", JSON.stringify(cash.value));
  const portfolio = await openFrame(win, "stk-portfolio", "Account", "Portfolio");
  await win.waitFor(`the cash balance ${thousands(balance)}`, ([s, want]) => document.querySelector(`:is(${s}) [data-testid="cash-balance"]`)?.textContent === want, [portfolio, thousands(balance)]);
  assert.ok(balance <= 100_000_000 - CROSSING_LOTS * 100 * crossing.ordPrice, `the cash paid for the lots: ${balance}`);
  const cells = await win.waitFor(`the row of ${STOCK}`, ([s, code]) => {
    const row = [...document.querySelectorAll(`:is(${s}) [data-testid="portfolio-widget"] tr[data-row-index]`)].find((r) => r.textContent.includes(code));
    return row ? [...row.querySelectorAll("td")].map((c) => c.textContent) : null;
  }, [portfolio, STOCK]);
  assert.equal(cells[2], String(CROSSING_LOTS), `the lots held: ${cells}`);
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

step("the e-IPO frame shows the broker's offering pages for demo, through the program's own scheme", async () => {
  await choose(win, "e-IPO");
  const ipo = frame("stk-ipo");
  const src = await win.waitFor("the e-IPO frame's address", (s) => document.querySelector(`:is(${s}) iframe[title="e-IPO"]`)?.getAttribute("src") ?? "", ipo);
  assert.match(src, /^ipo:\/\/proxy\//);
  // The site's page is another origin's, which the window's scripts cannot read: what it drew is
  // read from the window's pixels. The offerings' list is the site's dark page with a link (its
  // orange) for each offering's code; the page a refused token gets has no link.
  const box = await win.waitFor("the e-IPO frame drawn", (s) => {
    const r = document.querySelector(`:is(${s}) iframe[title="e-IPO"]`)?.getBoundingClientRect();
    return r && r.width > 100 && r.height > 100 ? { left: r.left, top: r.top, width: r.width, height: r.height, page: [window.innerWidth, window.innerHeight] } : null;
  }, ipo);
  const drawn = async () => {
    const shot = await win.pixels();
    // The menu bar stands above the page, inside the window.
    const below = shot.height - box.page[1];
    assert.equal(shot.width, box.page[0], "the screenshot is of the page's width");
    const near = ([r, g, b], [R, G, B]) => Math.abs(r - R) + Math.abs(g - G) + Math.abs(b - B) < 8;
    let dark = 0;
    let links = 0;
    let all = 0;
    for (let y = Math.ceil(box.top); y < box.top + box.height; y += 1)
      for (let x = Math.ceil(box.left); x < box.left + box.width; x += 1) {
        const pixel = shot.at(x, y + below);
        all += 1;
        if (near(pixel, SITE_BACKGROUND)) dark += 1;
        else if (near(pixel, SITE_LINK)) links += 1;
      }
    return { dark: dark / all, links };
  };
  let seenNow = await drawn();
  for (const until = Date.now() + scaled(30000); Date.now() < until && !(seenNow.dark > 0.8 && seenNow.links > 50); ) {
    await new Promise((r) => setTimeout(r, 500));
    seenNow = await drawn();
  }
  assert.ok(seenNow.dark > 0.8 && seenNow.links > 50, `the site's offerings drawn in the frame: ${JSON.stringify(seenNow)}`);
  await seen();
  await closeFrame(win, ipo);
});

step("the day moves on to the break: the trades stop, and a price alert at the standing price fires under the bell and as a desktop notice", async () => {
  assert.equal((await moveMarketDayOn(core, "11:59:50", 5)).session, "OPEN_SESSION_1");
  await win.waitFor("the session Market Break", sessionReads, "Market Break");
  const day = async (code) => {
    const latest = await win.invoke("get_marketinfo_latestprice", { stockCode: code });
    assert.ok(latest.ok, JSON.stringify(latest.value));
    return latest.value.curMsgInfo[0];
  };
  const lots = (await day(STOCK)).tradeSummary.volumeLot;

  // Prices stand in the break: an alert at the last price is reached at the market's next tick.
  // The page sets no price alert itself; the broker's alert service takes it as the core sends it.
  const last = (await day(ALERT_STOCK)).latestPrice.last;
  assert.ok(last > 0, `${ALERT_STOCK} has a last price`);
  const set = await win.invoke("set_alert", {
    body: { subsType: 2, alertInfo: { alertKey: null, alertData: { alertType: 2, parameter: ALERT_STOCK, inputType: 1, alertOnOff: true, alertInput: String(last) } } },
  });
  assert.ok(set.ok && set.value.status === 200, JSON.stringify(set.value));
  await win.click('[data-testid="notification-bell"]');
  const listed = await win.waitFor(`the ${ALERT_STOCK} alert under the bell`, (code) =>
    [...document.querySelectorAll('[data-testid="notification-list"] .kp-notification-item')].map((n) => n.innerText.replace(/\s+/g, " ").trim()).find((n) => n.includes(`${code} reached `)) ?? "",
    ALERT_STOCK,
  );
  assert.equal(listed, `Price Alert ${ALERT_STOCK} reached ${last} (alert <= ${last})`);
  const notice = await desktopNotice(`the ${ALERT_STOCK} price alert`, (n) => n.body.includes(`${ALERT_STOCK} reached`));
  assert.deepEqual(notice, { summary: "Price Alert", body: `${ALERT_STOCK} reached ${last} (alert <= ${last})` });
  await seen();
  await closeNotices(win);
  assert.equal((await day(STOCK)).tradeSummary.volumeLot, lots, "no trade in the break");
});

step("the pre-closing shows the order book's IEP, then the market closes", async () => {
  const book = frame("stk-order-book");
  // An exchange second a tick from shortly before each session: each lasts minutes, long enough to
  // be looked at on a loaded machine.
  assert.equal((await moveMarketDayOn(core, "15:49:50", 1)).session, "OPEN_SESSION_2");
  await win.waitFor("the session Pre Closing", sessionReads, "Pre Closing");
  // The call auction: an indicative price and its rows in the book.
  await win.waitFor("the book's IEP", (s) => Number(document.querySelector(`:is(${s}) [data-testid="order-book"] [data-testid="ob-iep"]`)?.textContent.replace(/\D/g, "")) > 0, book);
  await win.waitFor("the book's indicative rows", (s) => !!document.querySelector(`:is(${s}) .kp-ob-indicative`), book);
  await seen();
  assert.equal((await moveMarketDayOn(core, "16:00:50", 1)).session, "PRE_CLOSE_MATCHING");
  await win.waitFor("the session Post Trading", sessionReads, "Post Trading");
  assert.equal((await moveMarketDayOn(core, "16:14:50", 1)).session, "POST_TRADING");
  await win.waitFor("the session Market Closed", sessionReads, "Market Closed");
  await closeFrame(win, book);
});

step("a cash withdrawal with the PIN shows in the RDN history; a monthly statement lands in Downloads", async () => {
  const form = await openFrame(win, "stk-online-cash-withdrawal", "Settings", "Online Cash Withdrawal");
  const available = await win.waitFor("the cash available to withdraw", (s) => {
    const text = document.querySelector(`:is(${s}) [data-testid="available-cash"]`)?.textContent ?? "";
    return /\d/.test(text) ? text : "";
  }, form);
  await win.fill(`:is(${form}) input[type="number"]`, String(WITHDRAWN));
  await win.click(`:is(${form}) button[type="submit"]`, "Withdraw");
  await typePin(win);
  await win.waitFor("the withdrawal's receipt", (s) => [...document.querySelectorAll(`:is(${s}) [role="status"]`)].some((m) => m.textContent.includes("Withdrawal request received")), form);
  await win.waitFor(`the cash available less ${WITHDRAWN}`, ([s, want]) => document.querySelector(`:is(${s}) [data-testid="available-cash"]`)?.textContent === want, [form, thousands(number(available) - WITHDRAWN)]);
  await closeFrame(win, form);

  const history = await openFrame(win, "stk-rdn-history", "Account", "RDN History");
  await win.click(`:is(${history}) [role="tab"]`, "Tarik Dana");
  const row = await win.waitFor("today's withdrawal in the RDN history", (s) =>
    [...document.querySelectorAll(`:is(${s}) tr[data-row-index]`)].map((r) => r.textContent).find((t) => t.includes("Tarik Dana")) ?? "",
    history,
  );
  assert.ok(row.includes(`-${thousands(WITHDRAWN)}`), row);
  await seen();
  await closeFrame(win, history);

  const statement = await openFrame(win, "stk-account-statement", "Account", "Account Statement");
  await win.click(`:is(${statement}) [role="tablist"] *`, "Monthly Statement");
  const month = await win.evaluate(statementMonth);
  await pickIn(win, statement, "Month", { value: month.month });
  await pickIn(win, statement, "Year", { value: month.year });
  await win.click(`:is(${statement}) button`, "Download");
  await win.waitFor("the statement saved", (text) => document.body.innerText.includes(text), STATEMENT_SAVED);
  await win.click("button", "Ok");
  assert.equal(readFileSync(savedStatement(ACCOUNT, month)).subarray(0, 5).toString("latin1"), "%PDF-");
  await closeFrame(win, statement);
});

// Demo's fund orders wait for the next fund day, whose NAV is fixed as it begins (sandbox.json
// moves the calendar); the steps move the fund clock on to it. What they hand on: the fund and the
// units allotted.
let fund;
let allotted;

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

step("the day's desk, the watchlist and the portfolio, is saved on the server as the workspace closes", async () => {
  // The desk holds the day's two frames only: what else the workspace shows is closed first.
  for (let i = 0; i < 20; i++) {
    const shown = await win.evaluate((_, d) => [...document.querySelectorAll('[data-screen="StockScreen"] [data-testid^="widget-stk-"]')].filter(d.visible).map((f) => f.dataset.testid));
    if (!shown.length) break;
    await closeFrame(win, `[data-screen="StockScreen"] [data-testid="${shown[0]}"]`);
  }
  await choose(win, "Quote", "Watchlist");
  const watchlist = await win.waitFor("a watchlist frame", (s) => document.querySelector(s)?.dataset.testid ?? "", WATCHLISTS).then((id) => `[data-screen="StockScreen"] [data-testid="${id}"]`);
  await pickIn(win, watchlist, "Watchlist", "Trading Day");
  await win.waitFor(`the list of ${WATCHED}`, listsCodes, [watchlist, WATCHED]);
  const portfolio = await openFrame(win, "stk-portfolio", "Account", "Portfolio");
  await win.waitFor(`the row of ${STOCK}`, ([s, code]) => [...document.querySelectorAll(`:is(${s}) tr[data-row-index]`)].some((r) => r.textContent.includes(code)), [portfolio, STOCK]);
  desk = await layoutOf(win);
  // A second frame of a kind has the kind's id and a suffix.
  assert.deepEqual(desk.map((w) => (w.id.startsWith("stk-watchlist") ? "stk-watchlist" : w.id)).sort(), ["stk-portfolio", "stk-watchlist"]);
  await seen();

  // Closing the workspace's tab asks for the template's name. Tab actions pause for a while after a
  // workspace becomes active: the close is pressed again until the question comes, a bounded number of times.
  const tab = '[data-testid="workspace-tabs"] [role="tab"][aria-selected="true"]';
  const popup = '[role="dialog"][aria-label="Save Template"]';
  for (let i = 0; i < 20; i++) {
    await win.click(`:is(${tab}) button[aria-label="Close workspace"]`);
    const asked = await win.waitFor("the Save Template question", (p) => !!document.querySelector(p), popup, scaled(1000)).catch(() => false);
    if (asked) break;
  }
  await win.fill(`${popup} input[placeholder="Workspace template name"]`, DESK);
  await win.click(`${popup} button`, "Save");
  await win.gone(popup);
  await win.waitFor(`the tile of ${DESK} among the saved templates`, (name) =>
    [...document.querySelectorAll('[data-screen="WorkspacePage"] [data-testid="workspace-tile"]')].some((t) => t.textContent.includes(name)),
    DESK,
  );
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

step("signed in in a fresh profile, the saved desk comes back as it was left, with the day's list", async () => {
  // The page's profile emptied and the page loaded anew, as a first start on another machine finds it.
  await win.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
    // After the script has answered.
    setTimeout(() => location.reload(), 0);
  });
  await win.waitFor("the page loaded anew", () => document.readyState === "complete" && !localStorage.getItem("workspace-data") && !!document.querySelector('[data-screen="LoginScreen"]'));
  await signInFirstTime(win);
  await win.click('[data-testid="workspace-tabs"] button[aria-label="New workspace"]');
  await win.waitFor(`the tile of ${DESK}`, (name, d) => {
    const tile = [...document.querySelectorAll('[data-screen="WorkspacePage"] h2')].find((h) => h.textContent === "Saved Template")?.nextElementSibling;
    const chosen = [...(tile?.querySelectorAll('[data-testid="workspace-tile"]') ?? [])].find((t) => t.textContent.includes(name))?.querySelector("button");
    if (!chosen || !d.visible(chosen)) return false;
    d.press(chosen);
    return true;
  }, DESK);
  for (const { id } of desk) await win.waitFor(`the frame ${id}`, (s) => !!document.querySelector(s), `[data-screen="StockScreen"] [data-testid="widget-${id}"]`);
  assert.deepEqual(await layoutOf(win), desk);
  const watchlist = desk.find((w) => w.id.startsWith("stk-watchlist")).id;
  await win.waitFor(`the list of ${WATCHED}`, listsCodes, [`[data-screen="StockScreen"] [data-testid="widget-${watchlist}"]`, WATCHED]);
  await seen();
});

step("the program's log of the window's run holds no error line, and no warning the user guide does not explain", async () => {
  // The second sign-in drew a workspace too; the start's figure stands once.
  assert.equal(programLines(WORKSPACE_READY).length, 1, programLines(WORKSPACE_READY).join("\n"));
  assert.ok(programLines(SIGNED_IN).length > 1, "the run signed in twice");
  const { errors, unexplained } = logProblems();
  assert.deepEqual(errors, []);
  assert.deepEqual(unexplained, []);
});

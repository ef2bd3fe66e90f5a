// Screenshots of the real window for looking at widgets, not a test: the corporate-action calendar
// and list, the corporate news, the watchlist and the top 50 with their Table View, the stock detail's tabs, the broker summary, and the fund widgets
// (the catalogue, the order forms, today's orders and the history, the portfolio and a holding's
// detail, over holdings and orders placed first), at the smallest window and at full HD, written to
// KOVRAPLUS_SCREENSHOTS (default build/window-shots).
//
//   KOVRAPLUS_XVFB_SCREEN=1920x1080x24 bash tests/e2e/browser/run build/kovraplus tests/e2e/window/widget_screenshots.mjs
import { join } from "node:path";
import { after, before, test } from "node:test";

import { brokerCall, startSandbox, storeCorporateActionsFrame } from "../browser/support.mjs";
import { RealWindow } from "./window_driver.mjs";
import { choose, closeFrame, frame, signInFirstTime, typePin } from "./window_flows.mjs";

const out = process.env.KOVRAPLUS_SCREENSHOTS || new URL("../../../build/window-shots", import.meta.url).pathname;
const SIZES = [
  [940, 690],
  [1920, 1080],
];

const FUND_ACCOUNT = "0010001F";
const CIF = "C00010001";
// Every fund order waits for the next fund day, whose NAV is fixed as it begins.
const NEXT_NAV = { cutOff: 0, navFixed: 0, settlementDays: 0 };

let servers;
let win;
let fundName;  // the short name of a fund held, for the buy form

before(async () => {
  servers = await startSandbox({ market: true, featureConfig: { sandboxFundCalendar: NEXT_NAV } });
  win = await RealWindow.open();
  await signInFirstTime(win).catch(async (e) => {
    await win.screenshot(join(out, "sign-in-failed.png"));
    throw e;
  });
  await placeFundOrders();
  await invoked("create_new_default_watchlist", { watchlistName: "Shots" });
  await invoked("update_stock_to_watchlist", { name: "Shots", stockCodes: ["BBCA", "TLKM", "ASII", "GOTO", "BBRI", "UNVR"].map((c) => `RG.${c}`) });
});

async function invoked(cmd, payload) {
  const answer = await win.invoke(cmd, payload);
  if (!answer.ok) throw new Error(`${cmd}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Three holdings allotted at the next NAV, one partly redeemed, and a subscription still waiting:
// rows in every fund list.
async function placeFundOrders() {
  const catalogue = await invoked("get_asmg_product_list_new", { clearCache: "0" });
  const funds = catalogue.filter((f) => Number(f.subcr_min_val) <= 1_000_000).slice(0, 4);
  const order = { cif: CIF, invNo: FUND_ACCOUNT };
  let n = 0;
  const subscribe = (f, amount) => invoked("buy_mutual_fund", { ...order, productCode: f.id, invAmount: amount, reffNo: `DSK+shots${++n}` });
  for (const [i, f] of funds.slice(0, 3).entries()) await subscribe(f, String(1_000_000 * (i + 1)));
  fundName = funds[0].shortname;
  const tokens = { app: await invoked("get_app_access_token"), user: "" };
  const moved = await brokerCall("POST", "/sandbox/fund-clock", tokens, { fundDays: 1 });
  if (moved.status !== 200) throw new Error(`the fund clock: ${JSON.stringify(moved.body)}`);
  const held = await invoked("get_mutual_fund_portfolio", { clientCodeF: FUND_ACCOUNT, userCif: CIF });
  const first = held.find((h) => h.prd_code === funds[0].id);
  await invoked("post_redeem", { ...order, productCode: first.prd_code, unit: (Number(first.unit_val) / 4).toFixed(4), isFull: "false", reffNo: `DSK+shots${++n}` });
  await subscribe(funds[3], "500000");
}

after(async () => {
  win?.close();
  await servers?.stop();
});

// The first workspace's frames go, so that each widget stands alone on the canvas.
async function emptyCanvas() {
  for (let i = 0; i < 10; i++) {
    const open = await win.evaluate(() => [...document.querySelectorAll('[data-screen="StockScreen"] .kp-widget')].filter((w) => getComputedStyle(w).display !== "none").map((w) => w.closest("[data-testid^='widget-']")?.dataset.testid).filter(Boolean));
    if (!open.length) return;
    await closeFrame(win, `[data-testid="${open[0]}"]`);
  }
}

// Maximised, when the frame offers it, so that the shot shows the widget at the window's size too.
async function shoot(name, selector, [w, h]) {
  await win.screenshot(join(out, `${name}-${w}x${h}.png`));
  const maximise = await win.evaluate((s) => !!document.querySelector(`:is(${s}) button[aria-label="Maximise"]`), selector);
  if (maximise) {
    await win.click(`:is(${selector}) button[aria-label="Maximise"]`);
    await new Promise((r) => setTimeout(r, 500));
    await win.screenshot(join(out, `${name}-${w}x${h}-max.png`));
  }
}

const settle = () => new Promise((r) => setTimeout(r, 1500));

for (const size of SIZES) {
  test(`the widgets at ${size[0]}×${size[1]}`, () => widgetsAt(size).catch(async (e) => {
    await win.screenshot(join(out, `failed-${size[0]}x${size[1]}.png`));
    throw e;
  }));
}

async function widgetsAt(size) {
  {
    await win.resize(...size);
    await emptyCanvas();

    await choose(win, "Calendar");
    const calendar = frame("stk-calendar");
    await win.waitFor("the calendar's markers", (s) => !!document.querySelector(`:is(${s}) [data-testid="calendar-events"]:not([data-loading])`), calendar);
    await settle();
    await shoot("corporate-calendar", calendar, size);
    await closeFrame(win, calendar);

    // The list and its news stand in no menu: a stored layout holds them.
    await win.evaluate(storeCorporateActionsFrame);
    await win.evaluate(() => location.reload());
    const list = frame("stk-corp-news");
    await win.waitFor("the corporate actions", (s) => document.querySelector(`:is(${s}) [data-testid="corporate-actions-table"]`)?.dataset.rows > 0, list);
    await settle();
    await shoot("corporate-actions", list, size);
    await win.click(`:is(${list}) [data-testid="corporate-action-code"]`);
    await settle();
    await shoot("corporate-news", list, size);
    await closeFrame(win, list);

    // The watchlist (read again by the reload above) compact, in detail, and its Table View; the
    // top 50 with its own.
    await choose(win, "Quote", "Watchlist");
    const watchlist = frame("stk-watchlist");
    await win.waitFor("the watchlist's rows", (s) => document.querySelectorAll(`:is(${s}) button[aria-label^="Remove "]`).length >= 6, watchlist);
    await settle();
    await shoot("watchlist-compact", watchlist, size);
    await win.click(`:is(${watchlist}) button`, "Detail");
    await settle();
    await shoot("watchlist-detail", watchlist, size);
    await win.click(`:is(${watchlist}) button[aria-label="Table View"]`);
    await settle();
    await win.screenshot(join(out, `watchlist-table-view-${size[0]}x${size[1]}.png`));
    await closeFrame(win, watchlist);
    await choose(win, "Quote", "Top 50 Regular Stocks");
    const top = frame("stk-top-50-stocks");
    await win.waitFor("the top 50's rows", (s) => document.querySelectorAll(`:is(${s}) [data-testid="top50-code"]`).length > 5, top);
    await win.click(`:is(${top}) button[aria-label="Table View"]`);
    await settle();
    await shoot("top50-table-view", top, size);
    await closeFrame(win, top);

    await choose(win, "Quote", "Stock Detail");
    const detail = frame("stk-stock-detail");
    await win.fill(`:is(${detail}) .kp-sd-search input[role="combobox"]`, "BBCA");
    await win.waitFor("BBCA among the choices", () => [...document.querySelectorAll('[role="option"]')].some((o) => o.textContent.includes("BBCA")));
    await win.key("Enter", `:is(${detail}) .kp-sd-search input[role="combobox"]`);
    await win.waitFor("the stock's name", (s) => /\S/.test(document.querySelector(`:is(${s}) [data-testid="stock-detail-name"]`)?.textContent ?? ""), detail);
    const tabs = await win.evaluate((s) => [...document.querySelectorAll(`:is(${s}) [role="tab"]`)].map((t) => t.textContent.trim()), detail);
    for (const tab of tabs) {
      await win.click(`:is(${detail}) [role="tab"]`, tab);
      await settle();
      await win.screenshot(join(out, `stock-detail-${tab.replace(/\W+/g, "-").toLowerCase()}-${size[0]}x${size[1]}.png`));
    }
    await closeFrame(win, detail);

    await choose(win, "Analysis", "Broker Analysis", "Broker Summary");
    const summary = frame("stk-broker-summary");
    await win.waitFor("the broker summary", (s) => !!document.querySelector(s), summary);
    await win.fill(`:is(${summary}) input[placeholder="Stock Code"]`, "BBCA");
    await win.waitFor("BBCA among the choices", () => [...document.querySelectorAll('[role="option"]')].some((o) => o.textContent.includes("BBCA")));
    await win.click('[role="option"]');
    await settle();
    await shoot("broker-summary", summary, size);
    await closeFrame(win, summary);

    await win.click('[data-testid="layout-header"] [data-testid="account-selector"]');
    await win.click('[data-testid="layout-header"] [data-testid="account-0010001F"]');
    await win.waitFor("the fund screen", () => !!document.querySelector('[data-screen="MutualScreen"]'));
    await emptyFundCanvas();
    await choose(win, "Product", "All Mutual Funds");
    const funds = frame("mtl-all-mutual-funds", "MutualScreen");
    await win.waitFor("the fund catalogue's rows", (s) => !!document.querySelector(`:is(${s}) tr[data-row-index]`), funds);
    await settle();
    await shoot("fund-catalogue", funds, size);
    await closeFrame(win, funds);
    await fundWidgetsAt(size);
    await win.click('[data-testid="layout-header"] [data-testid="account-selector"]');
    await win.click('[data-testid="layout-header"] [data-testid="account-0010001T"]');
    await win.waitFor("the stock screen", () => !!document.querySelector('[data-screen="StockScreen"]'));
  }
}

async function emptyFundCanvas() {
  for (let i = 0; i < 10; i++) {
    const open = await win.evaluate(() => [...document.querySelectorAll('[data-screen="MutualScreen"] .kp-widget')].filter((w) => getComputedStyle(w).display !== "none").map((w) => w.closest("[data-testid^='widget-']")?.dataset.testid).filter(Boolean));
    if (!open.length) return;
    await closeFrame(win, `[data-screen="MutualScreen"] [data-testid="${open[0]}"]`);
  }
}

// Opens a fund widget from the menus, once the PIN is known: the first one asks for it.
async function openFund(kind, top, ...path) {
  await choose(win, top, ...path);
  const selector = frame(kind, "MutualScreen");
  const shown = await win.waitFor(`the frame of ${kind} or the PIN form`, (s) => (document.querySelector('[data-testid="pin-form"]') ? "pin" : document.querySelector(s) ? "frame" : ""), selector);
  if (shown === "pin") await typePin(win);
  await win.waitFor(`the frame of ${kind}`, (s) => !!document.querySelector(s), selector);
  return selector;
}

async function fundWidgetsAt(size) {
  const rows = (s) => document.querySelectorAll(`:is(${s}) tr[data-row-index]`).length > 0;
  for (const [kind, menu, item, name] of [
    ["mtl-buy-order", "Order", "Buy Order", "fund-buy"],
    ["mtl-sell-order", "Order", "Sell Order", "fund-sell"],
    ["mtl-switching-order", "Order", "Switch Order", "fund-switch"],
  ]) {
    const widget = await openFund(kind, menu, item);
    if (kind === "mtl-buy-order") {
      await win.fill(`:is(${widget}) input[aria-label="Mutual fund to buy"]`, fundName);
      await win.click('[role="option"]', fundName);
    }
    await win.waitFor(`the ${name} form's fund`, (s) => /Rp\s*\d/.test(document.querySelector(s)?.innerText ?? ""), widget);
    await settle();
    await shoot(name, widget, size);
    await closeFrame(win, widget);
  }

  const list = await openFund("mtl-order-list", "Order", "Order List");
  await win.waitFor("today's fund orders", rows, list);
  await settle();
  await shoot("fund-order-list", list, size);
  await closeFrame(win, list);

  const history = await openFund("mtl-order-history", "Order", "Order History");
  await win.click(`:is(${history}) button`, "Filter Period");
  await win.click(`:is(${history}) label`, "1 Day");
  await win.waitFor("the history's orders", rows, history);
  await settle();
  await shoot("fund-order-history", history, size);
  await closeFrame(win, history);

  const portfolio = await openFund("mtl-portfolio", "Account", "Portfolio");
  await win.waitFor("the holdings", rows, portfolio);
  await settle();
  await shoot("fund-portfolio", portfolio, size);
  await win.click(`:is(${portfolio}) tr[data-row-index] button`, "Detail");
  const detail = frame("mtl-portfolio-detail", "MutualScreen");
  await win.waitFor("the holding's purchases", rows, detail);
  await settle();
  await shoot("fund-portfolio-detail", detail, size);
  await closeFrame(win, detail);
  await closeFrame(win, portfolio);
}

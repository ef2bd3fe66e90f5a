// The broker widgets against the sandbox broker with its market (seeded, its clock pinned open):
// the broker summary of the day's busiest stock over a range holds buyers and sellers whose totals
// are the stock's traded value and lots; the broker flow plots the brokers it chose, and one more,
// against the price; the top stock follows its investor type and board; the ideas page by 20.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, openPage, pick, scaled, signedInSession } from "./support.mjs";

let context;
let page;
let panel;
// The user's clock is the exchange's: the market's day is Jakarta's.
const flow = signedInSession("brokers", {
  timezoneId: "Asia/Jakarta",
  ready: async (s) => {
    ({ context, page } = s);
    panel = await openPage(context, "panel");
  },
});

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p, id) => p.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

/** Chooses an entry of the header's menus: a top item, then the labels of the lists it opens. */
async function choose(path) {
  const [top, ...rest] = path;
  await header(page).getByRole(rest.length ? "button" : "menuitem", { name: top, exact: true }).first().click();
  let list = header(page).locator('[role="menu"]').last();
  for (const [i, label] of rest.entries()) {
    if (i === rest.length - 1) {
      await list.getByRole("menuitem", { name: label, exact: true }).first().click();
    } else {
      await list.getByRole("button", { name: `${label} ▸`, exact: true }).first().hover();
      list = header(page).locator('[role="menu"]').last();
    }
  }
}

async function close(id) {
  await frame(page, id).getByRole("button", { name: "Close", exact: true }).click();
  await frame(page, id).waitFor({ state: "detached" });
}

const whole = (text) => Number(String(text).replace(/\./g, "").replace(",", "."));

/** Every listed stock's day as the market-data service tells it: code, traded value and lots. */
async function tradedToday() {
  const listed = await invoke(panel, "stock_init");
  assert.equal(listed.ok, true, JSON.stringify(listed.value));
  // One stock a line, its fields "|"-separated, the code first.
  const codes = String(listed.value)
    .split("\n")
    .map((line) => line.split("|")[0])
    .filter(Boolean);
  assert.ok(codes.length > 0, `stock_init: ${JSON.stringify(listed.value).slice(0, 300)}`);
  const prices = await invoke(panel, "get_marketinfo_latestprice_list", { stockList: codes });
  assert.equal(prices.ok, true, JSON.stringify(prices.value));
  // A page behind another has its frames throttled.
  await page.bringToFront();
  return prices.value.curMsgInfo.map((m) => ({ code: m.latestPrice.secCode, value: m.tradeSummary.value, lots: m.tradeSummary.volumeLot }));
}

async function chooseStock(widget, code) {
  const field = widget.getByPlaceholder("Stock Code");
  await field.fill(code);
  await page.locator('[role="option"]', { hasText: code }).first().click();
}

/** Chooses a range in a widget's date picker: from the first of this month to today. */
async function rangeFromFirstToToday(widget) {
  await widget.getByLabel("Date", { exact: true }).click();
  const month = page.locator('[role="grid"]').last();
  const today = Number(await page.evaluate(() => new Date().getDate()));
  await month.getByRole("button", { name: "1", exact: true }).click();
  if (today !== 1) await month.getByRole("button", { name: String(today), exact: true }).click();
}

test(
  "the broker summary of the busiest stock over a range: buyers and sellers add up to the stock's traded value and lots",
  flow(async () => {
    const before = await tradedToday();
    const busiest = before.reduce((a, b) => (b.value > a.value ? b : a));
    assert.ok(busiest.value > 0, "the market has traded");

    await choose(["Analysis", "Broker Analysis", "Broker Summary"]);
    const widget = frame(page, "stk-broker-summary");
    await chooseStock(widget, busiest.code);
    await rangeFromFirstToToday(widget);
    const todayText = await page.evaluate(() => new Date().toLocaleDateString("en-GB"));
    await page.waitForFunction((want) => document.querySelector('[data-testid="widget-stk-broker-summary"] [aria-label="Date"]')?.value === want, `01/${todayText.slice(3)} - ${todayText}`);

    // Gross figures: every trade has one buying and one selling broker.
    await widget.getByLabel("Net Buy & Sell").uncheck();
    const summary = widget.getByTestId("broker-summary");
    await page.waitForFunction(() => {
      const v = document.querySelector('[data-testid="widget-stk-broker-summary"] [data-testid="total-value"]');
      return v && v.textContent !== "0" && document.querySelectorAll('[data-testid="widget-stk-broker-summary"] tbody tr td span[title]').length > 0;
    });
    const after = (await tradedToday()).find((s) => s.code === busiest.code);

    const cells = await summary.locator("tbody tr").evaluateAll((rows) =>
      rows.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.querySelector("span[title]")?.getAttribute("title") ?? td.textContent)),
    );
    const filled = cells.filter((r) => r[1] || r[6]);
    assert.ok(filled.length > 1, "several brokers traded it");
    const sum = (col) => filled.reduce((a, r) => a + (r[col] ? whole(r[col]) : 0), 0);
    const totalValue = whole(await summary.getByTestId("total-value").getAttribute("title"));
    const totalLot = whole(await summary.getByTestId("total-lot").getAttribute("title"));
    assert.equal(sum(3), totalValue, "the buyers' values make the total");
    assert.equal(sum(8), totalValue, "the sellers' values make the total");
    assert.equal(sum(2), totalLot, "the buyers' lots make the total");
    assert.equal(sum(7), totalLot, "the sellers' lots make the total");
    // The market only moves on: the range's total lies between what it had traded before and after.
    assert.ok(busiest.value <= totalValue && totalValue <= after.value, `${busiest.value} <= ${totalValue} <= ${after.value}`);
    assert.ok(busiest.lots <= totalLot && totalLot <= after.lots, `${busiest.lots} <= ${totalLot} <= ${after.lots}`);
    // The brokers' codes are the master list's.
    const listed = (await invoke(panel, "get_broker_list")).value.data.map((b) => b.code);
    assert.ok(filled.every((r) => (!r[1] || listed.includes(r[1])) && (!r[6] || listed.includes(r[6]))));
    await close("stk-broker-summary");
  }),
);

test(
  "the broker flow plots the brokers it chose against the price, and one chosen from its list",
  flow(async () => {
    const busiest = (await tradedToday()).reduce((a, b) => (b.value > a.value ? b : a));
    await choose(["Analysis", "Broker Analysis", "Broker Flow"]);
    const widget = frame(page, "stk-broker-flow");
    await chooseStock(widget, busiest.code);
    const view = widget.getByTestId("broker-flow");
    await page.waitForFunction(() => Number(document.querySelector('[data-testid="widget-stk-broker-flow"] [data-testid="broker-flow"]')?.dataset.points) > 0);
    const chips = async () => (await widget.getByTestId("flow-chip").allTextContents()).map((t) => t.replace(/x$/, ""));
    const first = await chips();
    assert.ok(first.length >= 1 && first.length <= 5, JSON.stringify(first));
    assert.deepEqual(first, [...first].sort());
    assert.equal(await view.getAttribute("data-lines"), ["Price", ...first].join(","));
    assert.equal(await widget.locator("canvas").count() > 0, true, "the chart is drawn");

    // One more broker from the selector: asked with the shown ones and the new one.
    await widget.getByRole("button", { name: "Add broker" }).click();
    const selector = widget.getByRole("dialog", { name: "Change Broker Flow" });
    const choice = (await selector.getByRole("option").first().locator("span").first().textContent()).trim();
    await selector.getByRole("option").first().click();
    await page.waitForFunction((code) => document.querySelector('[data-testid="widget-stk-broker-flow"] [data-testid="broker-flow"]')?.dataset.lines.split(",").includes(code), choice);
    assert.deepEqual(await chips(), [...first, choice].sort());
    // Removing one takes only its line away.
    await widget.getByRole("button", { name: `Remove ${choice}` }).click();
    assert.deepEqual(await chips(), first);
    await close("stk-broker-flow");
  }),
);

test(
  "the top stock switches investor type and board",
  flow(async () => {
    await choose(["Analysis", "Top Stock"]);
    const widget = frame(page, "stk-top-stock");
    const view = widget.getByTestId("top-stock");
    const codes = () => view.locator("tbody tr").evaluateAll((rows) => rows.map((tr) => tr.querySelectorAll("td")[1]?.textContent ?? "").filter((c) => c && c !== "-"));
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="top-stock"] tbody tr td .kp-stats-code').length > 0);
    const all = await codes();
    assert.ok(all.length > 0 && all.length <= 50);

    await pick(widget.getByRole("combobox", { name: "Investor" }), "Foreign");
    await page.waitForFunction(() => document.querySelector('[data-testid="top-stock"]')?.dataset.loaded === "A:ALL");
    const foreign = await codes();
    assert.ok(foreign.length > 0, "foreign investors bought stocks");

    // The sandbox's market has no negotiated trades: the Nego board lists none.
    await pick(widget.getByRole("combobox", { name: "Trade" }), "Nego");
    await page.waitForFunction(() => document.querySelector('[data-testid="top-stock"]')?.dataset.loaded === "A:NG");
    assert.deepEqual(await codes(), []);
    await widget.getByText("No Data").waitFor();
    await pick(widget.getByRole("combobox", { name: "Trade" }), "Regular");
    await page.waitForFunction(() => document.querySelector('[data-testid="top-stock"]')?.dataset.loaded === "A:RG");
    assert.ok((await codes()).length > 0, "foreign investors bought on the regular board");
    await close("stk-top-stock");
  }),
);

test(
  "the ideas list pages by 20",
  flow(async () => {
    await choose(["Kovra+ Ideas"]);
    const widget = frame(page, "stk-ideas");
    const list = widget.getByTestId("ideas-list");
    const count = async () => Number(await list.getAttribute("data-count"));
    await page.waitForFunction(() => document.querySelector('[data-testid="ideas-list"]')?.dataset.count === "20");
    assert.equal(await widget.getByTestId("idea-item").count(), 19, "the first post stands in full above the other 19");
    for (const want of [40, 45]) {
      await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await page.waitForFunction((n) => Number(document.querySelector('[data-testid="ideas-list"]')?.dataset.count) === n, want, { timeout: scaled(10000) });
    }
    assert.equal(await count(), 45);
    const first = await widget.getByTestId("idea-full").first().locator("h3").textContent();
    assert.match(first, /^[A-Z]+: /);
    await close("stk-ideas");
  }),
);

// The live lists of the Quote menu in Chromium, against the real core and the sandbox broker running
// its seeded market: the running trade lists the market's trades, keeps to a chosen stock and
// stands still while paused; the top 50 re-ranks as the market moves.
// The file signs in once; every case starts from an empty canvas.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";

import { launchBrowser, signInToStock, startSandbox } from "./support.mjs";

const scale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) > 0 ? Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) : 1;
const scaled = (ms) => ms * scale;

let browser;
let servers;
let context;
let page;

before(
  async () => {
    servers = await startSandbox({ market: true });
    if (servers.missing) return;
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1366, height: 860 } });
    page = await context.newPage();
    page.setDefaultTimeout(scaled(60000)); // a two-core machine under load; a pass never waits for it
    await signInToStock(page);
  },
  { timeout: scaled(180000) },
);

after(async () => {
  await context?.close();
  await browser?.close();
  await servers?.stop();
});

const header = () => page.locator('[data-testid="layout-header"]');
const frames = (prefix) => page.locator(`[data-screen="StockScreen"] [data-testid^="widget-${prefix}"]`);
const strip = () => page.locator('[data-testid="active-widgets"]');

beforeEach(async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  // The buy form needs the PIN, whose form covers the screen; the sandbox has no PIN to enter.
  const pin = page.locator('[data-testid="pin-dialog"]');
  if (await pin.isVisible()) {
    await pin.getByRole("button", { name: "Forgot PIN?" }).click();
    await pin.waitFor({ state: "detached" });
  }
  const clear = strip().getByRole("button", { name: "Clear all", exact: true });
  if (await clear.isVisible()) await clear.click();
  await frames("stk-").first().waitFor({ state: "detached" });
});

/** Chooses an entry of the Quote menu. */
async function fromQuoteMenu(label) {
  await header().getByRole("button", { name: "Quote", exact: true }).first().click();
  await header().locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

/** Types a code into a stock search and takes the first match. */
async function pickStock(scope, code) {
  const box = scope.getByRole("combobox").first();
  await box.click();
  await box.fill(code);
  await scope.getByRole("option").first().waitFor();
  await box.press("Enter");
}

/** What the cells of a test id read, in row order. */
const texts = (scope, id) => scope.locator(`[data-testid="${id}"]`).allTextContents();

/** Waits until `read()` answers something other than `before` (and not empty); answers it. */
async function changed(read, before, what, timeout = scaled(30000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await read();
    if (JSON.stringify(now) !== JSON.stringify(before) && now.length > 0) return now;
    if (Date.now() > deadline) assert.fail(`${what} did not change from ${JSON.stringify(before)}`);
    await page.waitForTimeout(200);
  }
}

test("the running trade shows the market's trades, keeps to a chosen stock and stands still while paused", async () => {
  await fromQuoteMenu("Running Trade");
  const rt = frames("stk-live-trade");
  await rt.waitFor();
  const codes = () => rt.locator("tbody tr td:nth-child(2)").allTextContents().then((l) => l.filter(Boolean));
  // Market-wide: trades of several stocks.
  await page.waitForFunction(() => new Set([...document.querySelectorAll('[data-testid="running-trade"] tbody tr td:nth-child(2)')].map((c) => c.textContent).filter(Boolean)).size > 2);

  await rt.getByTestId("rt-options").click();
  const options = page.locator('[aria-label="Running trade stocks"]');
  await options.getByText("Stock(s)", { exact: true }).click();
  await pickStock(options, "TLKM");
  await page.keyboard.press("Escape");
  await rt.getByTestId("rt-options").and(page.locator(".kp-rt-dot")).waitFor();
  const chosen = await changed(async () => ((await codes()).every((c) => c === "TLKM") ? await codes() : []), null, "the stock's trades");
  assert.ok(chosen.length > 0);
  // Trades keep coming for that stock alone (the sandbox's clock stands still: the rows tell them apart).
  const times = () => rt.locator("tbody tr[data-row-index]").allInnerTexts().then((l) => l.filter((t) => t.trim()).slice(0, 10));
  const before = await times();
  await changed(times, before, "the stock's trades");
  assert.deepEqual([...new Set(await codes())], ["TLKM"]);

  // Paused, the list stands still while the market trades on.
  await rt.getByRole("button", { name: "Pause", exact: true }).click();
  await rt.getByTestId("rt-state").and(page.getByText("Paused")).waitFor();
  const paused = await times();
  await page.waitForTimeout(scaled(3000));
  assert.deepEqual(await times(), paused);
  await rt.getByRole("button", { name: "Play", exact: true }).click();
  await changed(times, paused, "the trades after Play");
});

test("the top 50 re-ranks as the market moves", async () => {
  await fromQuoteMenu("Top 50 Regular Stocks");
  const top = frames("stk-top-50-stocks");
  await top.waitFor();
  const ranking = () => texts(top, "top50-code");
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="top50-code"]').length > 5);
  const first = await ranking();
  // The rows follow the books between the feed's minutes, and the table keeps them ranked.
  await changed(ranking, first, "the top 50's order");
});

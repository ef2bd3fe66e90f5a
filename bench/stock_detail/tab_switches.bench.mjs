// The stock detail opened on the sandbox's busiest stock and switched through its eight analysis
// tabs against the real core and the sandbox broker with its market: for each tab, the time from
// the click to its first full draw (its figures on screen, watched a frame at a time), median and
// slowest of a few rounds; then the page's JavaScript heap after a garbage collection, before and
// after 20 more switches, so a tab that leaks shows as growth.
//
// Run by ./run through tests/e2e/browser/run.
import { busiestStock, launchBrowser, signInToStock, startSandbox } from "../../tests/e2e/browser/support.mjs";

const ROUNDS = 5;
const SWITCHES = 20;

// What each tab shows once it is drawn whole: a selector under the tab's body, and a text it must hold.
const TABS = [
  ["Chart", '[data-testid="technical-chart-elsewhere"], [data-testid="technical-chart"] iframe', ""],
  ["Broker Flow", '[data-testid="broker-flow"]:not([data-points="0"])', ""],
  ["Broker Summary", '[data-testid="broker-summary"] .kp-broker-code', ""],
  ["Key Stats", '[data-testid="ks-incomeStatement"]', "\\d"],
  ["Comparison", '[data-testid^="compare-"] .kp-compare-box[data-label="Market Cap"]', "\\d"],
  ["Seasonality", '[data-testid="season-average"]', ""],
  ["Corp Action", '[data-testid="corp-action-view"]', ""],
  ["Profile", '[data-testid="profile"]', "\\S"],
];

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p) => p.locator('[data-screen="StockScreen"] [data-testid^="widget-stk-stock-detail"]');

/** Clicks the tab and answers the ms from the press to its figures on screen. */
async function switchTo(page, [name, selector, text]) {
  await page.evaluate(
    ([sel, pattern]) => {
      window.__tabDrawn = undefined;
      let start;
      document.addEventListener("mousedown", () => (start = performance.now()), { once: true, capture: true });
      const body = () => document.querySelector('[data-testid^="widget-stk-stock-detail"] [data-testid^="stock-detail-tab-"]');
      const watch = () => {
        const el = body()?.querySelector(sel);
        if (start !== undefined && el && (!pattern || new RegExp(pattern).test(el.textContent ?? ""))) window.__tabDrawn = performance.now() - start;
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    },
    [selector, text],
  );
  await frame(page).getByRole("tab", { name, exact: true }).click();
  await page.waitForFunction(() => window.__tabDrawn !== undefined);
  return page.evaluate(() => window.__tabDrawn);
}

async function heapAfterCollection(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  return (await cdp.send("Runtime.getHeapUsage")).usedSize;
}

const servers = await startSandbox({ market: true });
if (servers.missing) {
  console.log(`no sandbox broker at ${servers.missing}`);
  process.exit(1);
}
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1366, height: 900 }, timezoneId: "Asia/Jakarta" });
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  await signInToStock(page);
  const busiest = await busiestStock(context, page);

  await header(page).getByRole("button", { name: "Quote", exact: true }).first().click();
  await header(page).locator('[role="menu"]').last().getByRole("menuitem", { name: "Stock Detail", exact: true }).first().click();
  const detail = frame(page);
  await detail.waitFor();
  const search = detail.locator(".kp-sd-search").getByRole("combobox").first();
  await search.click();
  await search.fill(busiest);
  await detail.locator('[role="option"]').first().waitFor();
  await search.press("Enter");
  await detail.locator('[data-testid="stock-detail-name"]', { hasText: /\S/ }).waitFor();

  // Each round starts on the last tab, so every tab is switched to from another one.
  const times = new Map(TABS.map(([name]) => [name, []]));
  await switchTo(page, TABS.at(-1));
  for (let round = 0; round < ROUNDS; round++) {
    for (const tab of TABS) times.get(tab[0]).push(await switchTo(page, tab));
  }
  console.log(`stock detail of ${busiest}, each tab's first full draw over ${ROUNDS} rounds:`);
  for (const [name, list] of times) {
    list.sort((a, b) => a - b);
    console.log(`  ${name.padEnd(15)} median ${list[Math.floor(list.length / 2)].toFixed(1)} ms, slowest ${list.at(-1).toFixed(1)} ms`);
  }

  const cdp = await context.newCDPSession(page);
  const before = await heapAfterCollection(cdp);
  for (let i = 0; i < SWITCHES; i++) await switchTo(page, TABS[i % TABS.length]);
  const afterSwitches = await heapAfterCollection(cdp);
  const growth = afterSwitches - before;
  console.log(
    `page heap after collection: ${(before / 1e6).toFixed(2)} MB before, ${(afterSwitches / 1e6).toFixed(2)} MB after ${SWITCHES} switches ` +
      `(${growth >= 0 ? "+" : ""}${(growth / 1e3).toFixed(0)} KB, ${((growth / before) * 100).toFixed(1)} %)`,
  );
  await context.close();
} finally {
  await browser.close();
  await servers.stop();
}

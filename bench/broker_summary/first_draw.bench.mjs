// The Broker Summary widget's first draw against the real core and the sandbox broker with its
// market: the day's busiest stock chosen in the widget over a range of 20 days, timed in the page
// from the choice to its rows on screen (a frame's resolution), a few times over; the median and
// the slowest are printed.
//
// Run by ./run through tests/e2e/browser/run.
import { busiestStock, launchBrowser, signInToStock, startSandbox } from "../../tests/e2e/browser/support.mjs";

const RUNS = 7;

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p) => p.locator('[data-screen="StockScreen"] [data-testid="widget-stk-broker-summary"]');

async function openSummary(page) {
  await header(page).getByRole("button", { name: "Analysis", exact: true }).first().click();
  await header(page).locator('[role="menu"]').last().getByRole("button", { name: "Broker Analysis ▸", exact: true }).first().hover();
  await header(page).locator('[role="menu"]').last().getByRole("menuitem", { name: "Broker Summary", exact: true }).first().click();
  await frame(page).waitFor();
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
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    await openSummary(page);
    const widget = frame(page);
    // A range of 20 days up to today (the picker shows last month and this one).
    const { start, startsLastMonth, today } = await page.evaluate(() => {
      const now = new Date();
      const from = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 19);
      return { start: from.getDate(), startsLastMonth: from.getMonth() !== now.getMonth(), today: now.getDate() };
    });
    await widget.getByLabel("Date", { exact: true }).click();
    const grids = page.locator('[role="grid"]');
    await (startsLastMonth ? grids.first() : grids.last()).getByRole("button", { name: String(start), exact: true }).click();
    await grids.last().getByRole("button", { name: String(today), exact: true }).click();
    await page.waitForFunction(() => /^\d\d\/\d\d\/\d{4} - \d\d\/\d\d\/\d{4}$/.test(document.querySelector('[data-testid="widget-stk-broker-summary"] [aria-label="Date"]')?.value ?? "") && document.querySelectorAll('[role="grid"]').length === 0);
    await widget.getByPlaceholder("Stock Code").fill(busiest);
    const option = page.locator('[role="option"]', { hasText: busiest }).first();
    await option.waitFor();
    await page.evaluate(() => {
      window.__drawStart = undefined;
      window.__drawn = undefined;
      const start = () => (window.__drawStart = performance.now());
      document.addEventListener("mousedown", start, { once: true, capture: true });
      const watch = () => {
        const rows = document.querySelectorAll('[data-testid="widget-stk-broker-summary"] tbody tr td .kp-broker-code').length;
        if (window.__drawStart !== undefined && rows > 0) window.__drawn = performance.now() - window.__drawStart;
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    await option.click();
    await page.waitForFunction(() => window.__drawn !== undefined);
    times.push(await page.evaluate(() => window.__drawn));
    await widget.getByRole("button", { name: "Close", exact: true }).click();
    await widget.waitFor({ state: "detached" });
  }
  times.sort((a, b) => a - b);
  console.log(`broker summary first draw, ${busiest}, ${RUNS} runs: median ${times[Math.floor(RUNS / 2)].toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms`);
  await context.close();
} finally {
  await browser.close();
  await servers.stop();
}

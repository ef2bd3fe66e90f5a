// What the quote widgets' browser flows share: one signed-in page against the sandbox running its
// seeded market, an empty canvas before every case, and the steps they take on the widgets.
import assert from "node:assert/strict";
import { after, before, beforeEach } from "node:test";

import { invoke, launchBrowser, openPage, scaled, signInToStock, startSandbox } from "./support.mjs";

export { scaled };

let browser;
let servers;
let context;
export let page;

/** Signs in once for the file that calls it, and clears the canvas before each of its cases. */
export function signedInWithMarket() {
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
}

/** Calls commands of the core through a panel page of the same session, then closes it. */
export async function withCommands(body) {
  const panel = await openPage(context, "panel");
  try {
    return await body((cmd, args) => invoke(panel, cmd, args));
  } finally {
    await panel.close();
  }
}

const header = () => page.locator('[data-testid="layout-header"]');
export const frames = (prefix) => page.locator(`[data-screen="StockScreen"] [data-testid^="widget-${prefix}"]`);
const strip = () => page.locator('[data-testid="active-widgets"]');

/** Chooses an entry of the Quote menu. */
export async function fromQuoteMenu(label) {
  await header().getByRole("button", { name: "Quote", exact: true }).first().click();
  await header().locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

/** Types a code into a stock search and takes the first match. */
export async function pickStock(scope, code) {
  const box = scope.getByRole("combobox").first();
  await box.click();
  await box.fill(code);
  await scope.getByRole("option").first().waitFor();
  await box.press("Enter");
}

/** What the cells of a test id read, in row order. */
export const texts = (scope, id) => scope.locator(`[data-testid="${id}"]`).allTextContents();

/** Waits until `read()` answers something other than `before` (and not empty); answers it. */
export async function changed(read, before, what, timeout = scaled(30000)) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await read();
    if (JSON.stringify(now) !== JSON.stringify(before) && now.length > 0) return now;
    if (Date.now() > deadline) assert.fail(`${what} did not change from ${JSON.stringify(before)}`);
    await page.waitForTimeout(200);
  }
}


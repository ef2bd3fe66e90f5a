// Keys typed at 20 ms a key into each kind of field of the page, against the real core and the
// sandbox broker: the order form's number fields (grouped thousands, the stepper's price, the
// lots, the debounced amount), the stock code box, the header's search, the watchlist's name
// dialog and its stock search. A field is clicked first, as a user does, and every key must land,
// in order, whatever the field shows before (a 0, a price).
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { enterPin } from "./order_flows.mjs";
import { clearToasts, launchBrowser, pick, signInToStock, startSandbox } from "./support.mjs";

const scale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) > 0 ? Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) : 1;
const KEY_DELAY_MS = 20;

let browser;
let servers;
let page;

before(
  async () => {
    servers = await startSandbox({ market: true });
    if (servers.missing) return;
    browser = await launchBrowser();
    page = await (await browser.newContext({ viewport: { width: 1366, height: 860 } })).newPage();
    page.setDefaultTimeout(60000 * scale); // a two-core machine under load; a pass never waits for it
    await signInToStock(page);
  },
  { timeout: 180000 * scale },
);

after(async () => {
  await browser?.close();
  await servers?.stop();
});

const header = () => page.locator('[data-testid="layout-header"]');

/** Clicks the field and types `text` a key at a time; answers what the field then holds. */
async function typeInto(field, text) {
  await field.click();
  await field.pressSequentially(text, { delay: KEY_DELAY_MS });
  return field.inputValue();
}

test("every key typed at 20 ms a key lands in the order form's fields, the stock code box and the header's search, whose list keeps codes and names apart", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  await page.locator("body").press("F2");
  const widget = page.locator('[data-testid="widget-stk-buy-order"]');
  await widget.waitFor();
  await enterPin(page);
  const form = widget.locator('[data-testid="order-form-buy"]');
  await form.waitFor();

  const code = form.locator('input[role="combobox"]');
  assert.equal(await typeInto(code, "TLKM"), "TLKM");
  await form.getByRole("option").first().waitFor();
  await code.press("Enter");
  await form.getByTestId("chosen-stock").filter({ hasText: "TLKM" }).waitFor();

  // Each field starts from what it shows (a 0, or the price typed before), as a user finds it.
  for (const [name, typed, shown] of [
    ["ordPrice", "10100", "10.100"],
    ["ordPrice", "3250", "3.250"],
    ["ordQty", "1234", "1.234"],
    ["valuePrice", "5000000", "5.000.000"],
  ]) {
    const field = form.locator(`input[name="${name}"]`);
    await field.click();
    await field.press("Control+a");
    await field.press("Backspace");
    await field.press("Tab");
    assert.equal(await typeInto(field, typed), shown, `${typed} typed into ${name}`);
    // Nothing comes back over it a moment later (the amount reports half a second after its last key).
    await page.waitForTimeout(700);
    assert.equal(await field.inputValue(), shown, `${name} after its last key`);
  }
  // Keys typed inside a number land where the caret is, also once the text regroups its thousands.
  const lots = form.locator('input[name="ordQty"]');
  await lots.fill("100");
  await lots.press("Home");
  await lots.press("ArrowRight");
  await lots.pressSequentially("23", { delay: KEY_DELAY_MS });
  assert.equal(await lots.inputValue(), "12.300", "23 typed after the 1 of 100");
  await lots.pressSequentially("4", { delay: KEY_DELAY_MS });
  assert.equal(await lots.inputValue(), "123.400", "4 typed next");
  // A price whose field already shows one: the click selects it, the typed price replaces it.
  const price = form.locator('input[name="ordPrice"]');
  await price.press("Tab");
  assert.equal(await typeInto(price, "2990"), "2.990");

  await header().getByTestId("search-box").click();
  const search = page.getByLabel("Search text");
  assert.equal(await typeInto(search, "BANK RAKYAT"), "BANK RAKYAT");
  // The list's codes keep to their own room, clear of the names.
  await search.fill("b");
  await page.locator('[data-testid="search-code"]').nth(5).waitFor();
  const rows = await page.locator('[data-testid="search-list"] [role="option"]').evaluateAll((options) =>
    options.map((o) => {
      const code = o.querySelector('[data-testid="search-code"]');
      const name = o.querySelector('[data-testid="search-name"]');
      return { code: code.textContent, whole: code.scrollWidth <= code.clientWidth, clear: code.getBoundingClientRect().right <= name.getBoundingClientRect().left };
    }),
  );
  assert.ok(rows.length > 5 && rows.every((r) => r.whole && r.clear), JSON.stringify(rows.filter((r) => !r.whole || !r.clear)));
  await page.keyboard.press("Escape");
});

test("every key typed at 20 ms a key lands in the watchlist's name dialog and its stock search", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  await header().getByRole("button", { name: "Quote", exact: true }).first().click();
  await header().locator('[role="menu"]').last().getByRole("menuitem", { name: "Watchlist", exact: true }).first().click();
  const widget = page.locator('[data-screen="StockScreen"] [data-testid^="widget-stk-watchlist"]').first();
  await widget.getByText("No Stock List").waitFor();
  await clearToasts(page);
  await pick(widget.getByRole("combobox", { name: "Watchlist" }), "+ Add new Watchlist");
  const create = widget.getByRole("dialog", { name: "Add New Watchlist" });
  const name = create.getByLabel("Watchlist Name");
  assert.equal(await typeInto(name, "Bank Stocks"), "Bank Stocks");
  await name.press("Enter");
  await create.waitFor({ state: "detached" });
  await page.waitForFunction(
    () => document.querySelector('[data-testid^="widget-stk-watchlist"] [role="combobox"][aria-label="Watchlist"]')?.dataset.value === "Bank Stocks",
  );

  await clearToasts(page);
  await widget.getByRole("button", { name: "Add Watchlist", exact: true }).click();
  const dialog = widget.getByRole("dialog", { name: "Search" });
  assert.equal(await typeInto(dialog.getByPlaceholder("Search"), "BBCA"), "BBCA");
});

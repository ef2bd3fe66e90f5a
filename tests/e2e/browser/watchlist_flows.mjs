// What the watchlist flows share: a watchlist frame opened from the Quote menu and found by its own
// id, what it shows, and its stock picker.
import assert from "node:assert/strict";

import { choose, clearToasts } from "./support.mjs";

export const WATCHLISTS = '[data-screen="StockScreen"] [data-testid^="widget-stk-watchlist"]';

// Each frame's selector, by its locator.
const selectors = new Map();
export const widgetSelector = (frame) => selectors.get(frame);

/** Opens a watchlist from the menu; answers its frame and the frame's selector, by the new frame's own id. */
export async function openWatchlist(p) {
  const ids = () => p.locator(WATCHLISTS).evaluateAll((frames) => frames.map((f) => f.dataset.testid));
  const before = await ids();
  await choose(p, "Quote", "Watchlist");
  await p.waitForFunction(([s, n]) => document.querySelectorAll(s).length > n, [WATCHLISTS, before.length]);
  const id = (await ids()).find((i) => !before.includes(i));
  const selector = `[data-screen="StockScreen"] [data-testid="${id}"]`;
  const frame = p.locator(selector);
  selectors.set(frame, selector);
  return [frame, selector];
}

/** In the page: whether the watchlist frame of `selector` shows exactly `want` (in any order). */
export const listsCodes = ([selector, want]) => {
  const have = [...document.querySelectorAll(`${selector} [data-testid="watchlist-widget"] button[aria-label^="Remove "]`)].map((b) => b.getAttribute("aria-label").slice(7));
  return have.length === want.length && want.every((c) => have.includes(c));
};

/** In the page: the texts of the stocks' rows (a remove button each) of the watchlist frame of `selector`. */
export const stockRows = (selector) =>
  [...document.querySelectorAll(`${selector} [data-testid="watchlist-widget"] tbody tr`)].filter((r) => r.querySelector('button[aria-label^="Remove "]')).map((r) => r.innerText);

/** Waits until the frame of `selector` shows exactly `codes` (in any order). */
export async function showsCodes(p, selector, codes) {
  await p.waitForFunction(listsCodes, [selector, codes]);
}

/** Waits until the frame of `selector` shows the list `name`. */
export const showsList = (p, selector, name) => p.waitForFunction(([s, n]) => document.querySelector(`${s} [role="combobox"][aria-label="Watchlist"]`)?.dataset.value === n, [selector, name]);

/** Opens the stock picker of `widget`, adds `byEnter` by typing each and Enter, then `byButton` with their "+ Add", and closes it. */
export async function addFromPicker(widget, byEnter, byButton = []) {
  await widget.getByRole("button", { name: "Add Watchlist", exact: true }).click();
  const dialog = widget.getByRole("dialog", { name: "Search" });
  const field = dialog.getByPlaceholder("Search");
  for (const code of byEnter) {
    await field.fill(code);
    await field.press("Enter");
    await widget.getByRole("button", { name: `Remove ${code}`, exact: true }).waitFor();
    // The field is cleared for the next stock; the stock's own "+ Add" is now held.
    assert.equal(await field.inputValue(), "");
  }
  const page = widget.page();
  // The list's first "+ Add" of the dialog, once it has caught up with the typed text.
  const firstAdd = (code) =>
    page.waitForFunction(
      ([s, label]) => document.querySelector(`${s} [role="dialog"][aria-label="Search"] li button`)?.getAttribute("aria-label") === label,
      [widgetSelector(widget), `Add ${code}`],
    );
  for (const code of byButton) {
    await field.fill(code);
    // The list filters a moment after the last key and its rows move then: click once it has.
    await firstAdd(code);
    await dialog.getByRole("button", { name: `Add ${code}`, exact: true }).click();
    await widget.getByRole("button", { name: `Remove ${code}`, exact: true }).waitFor();
    // Held now: the stock is listed.
    await page.waitForFunction(
      ([s, label]) => {
        const b = document.querySelector(`${s} [role="dialog"][aria-label="Search"] button[aria-label="${label}"]`);
        return b?.disabled && b.textContent === "+ Add";
      },
      [widgetSelector(widget), `Add ${code}`],
    );
  }
  await field.press("Escape");
  await dialog.waitFor({ state: "detached" });
  // The add's toast can lie over the widget's buttons.
  await clearToasts(widget.page());
}

// A watchlist kept on the sandbox broker, as demo keeps it: created from the watchlist widget, filled
// from the stock picker (Enter and "+ Add") and from the top 50's watchlist button, its rows live
// from the simulated market with their mini charts, renamed, a stock removed and the list deleted;
// a second window showing the same list follows every change, and an edit written behind the
// widgets' copy (the check panel's page) still stands after the widget's own edit. Each frame is
// found by the id it was opened with. A step that fails names what both windows held then (each
// watchlist's list and rows, the dialogs open, the toasts).
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { WATCHLISTS, addFromPicker, openWatchlist, showsCodes, showsList } from "./watchlist_flows.mjs";
import { choose, clearToasts, invoke, launchBrowser, openPage, origin, pick, scaled, signInToStock, sizeSettled, startSandbox, token } from "./support.mjs";

const scale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) > 0 ? Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) : 1;

// One session for the file's steps, which follow one list from its creation to its deletion.
let browser;
let servers;
let context;
let shell;

before(
  async () => {
    servers = await startSandbox({ market: true });
    if (servers.missing) return;
    browser = await launchBrowser();
    context = await browser.newContext();
    shell = await context.newPage();
    shell.setDefaultTimeout(60000 * scale); // a two-core machine under load; a pass never waits for it
    await signInToStock(shell);
  },
  { timeout: 180000 * scale },
);

after(async () => {
  await context?.close();
  await browser?.close();
  await servers?.stop();
});

const skipped = (t) => servers.missing && (t.skip(`no sandbox broker at ${servers.missing}`), true);

/** What a window holds now: each watchlist frame's list, rows and empty text, the dialogs open, the toasts. */
function held(p) {
  return p.evaluate((selector) => {
    const text = (el) => el?.innerText.replace(/\s+/g, " ").trim().slice(0, 300);
    return {
      watchlists: [...document.querySelectorAll(selector)].map((f) => ({
        id: f.dataset.testid,
        list: f.querySelector('[role="combobox"][aria-label="Watchlist"]')?.dataset.value,
        rows: [...f.querySelectorAll('[data-testid="watchlist-widget"] button[aria-label^="Remove "]')].map((b) => b.getAttribute("aria-label").slice(7)),
        empty: text(f.querySelector('[data-testid="watchlist-widget"] .kp-empty-text')),
      })),
      dialogs: [...document.querySelectorAll('[role="dialog"]')].map((d) => ({
        name: d.getAttribute("aria-label"),
        text: text(d),
        held: [...d.querySelectorAll("button:disabled, input:checked")].map((b) => `${b.disabled ? "disabled" : "checked"} ${b.getAttribute("aria-label") ?? text(b.closest("label") ?? b)}`),
      })),
      toasts: [...document.querySelectorAll("[data-sonner-toast]")].map(text),
    };
  }, WATCHLISTS);
}

/** Runs a step; when one of its waits runs out, its error names what each window held then. */
async function step(what, body) {
  try {
    return await body();
  } catch (e) {
    const windows = {};
    for (const [name, p] of [["first", shell], ["second", other]]) {
      if (p && !p.isClosed()) windows[name] = await held(p).catch((x) => `unreadable: ${x.message}`);
    }
    e.message = `${what}: ${e.message}\nthe windows held: ${JSON.stringify(windows, null, 1)}`;
    throw e;
  }
}

const TOP50 = '[data-screen="StockScreen"] [data-testid="widget-stk-top-50-stocks"]';

/** Adds the first stock of the top 50 that is in no list to `name` with its watchlist button; answers its code. */
async function addFromTop50(p, name) {
  await choose(p, "Quote", "Top 50 Regular Stocks");
  const top = p.locator(TOP50);
  const first = top.locator('button[aria-label$=" to a watchlist"]').first();
  await first.waitFor();
  const code = (await first.getAttribute("aria-label")).replace(/^Add /, "").replace(/ to a watchlist$/, "");
  // The live table re-ranks its rows under the pointer: the code's filter holds its row still.
  await top.getByRole("button", { name: "Filter stockCode", exact: true }).click();
  await top.getByPlaceholder("Input Filter").fill(code);
  await p.waitForFunction((s) => document.querySelectorAll(`${s} [data-testid="top50-code"]`).length === 1, TOP50);
  // The filter's box hangs over the first row's button: a click beside it closes the box and
  // keeps the filter.
  await top.locator(".kp-widget-title").first().click();
  await top.getByPlaceholder("Input Filter").waitFor({ state: "detached" });
  // A resize of the frame closes the lists' popover: open it once the new frame has its size.
  await sizeSettled(p, TOP50);
  // A resize of the frame while the popover is open closes it, as it should: then it is opened again.
  const lists = p.getByRole("dialog", { name: "Add Stock" });
  for (let attempt = 1; ; attempt++) {
    await top.getByRole("button", { name: `Add ${code} to a watchlist`, exact: true }).click();
    try {
      await lists.getByLabel(name, { exact: true }).check({ timeout: scaled(15000) });
      await lists.getByRole("button", { name: "Add Stock", exact: true }).click({ timeout: scaled(15000) });
      break;
    } catch (e) {
      if (attempt === 3 || (await lists.count()) > 0) throw e;
    }
  }
  await lists.waitFor({ state: "detached" });
  await top.getByRole("button", { name: `Watchlists of ${code}`, exact: true }).waitFor();
  // The add's toast can lie over the frame's close button.
  await clearToasts(p);
  await top.getByRole("button", { name: "Close", exact: true }).first().click();
  await top.waitFor({ state: "detached" });
  return code;
}

async function entriesOf(panel, name) {
  const answer = await invoke(panel, "get_stock_list_by_watchlist_name", { watchlistName: name });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value.data;
}

// What the steps hand on: the two windows' frames, the check panel and the stock added from the top 50.
let widget, WIDGET, other, otherWidget, OTHER, panel, fromTop;

test("demo creates a watchlist and fills it from the stock picker and the top 50, and a second window follows", async (t) => {
  if (skipped(t)) return;
  await step("the list is created", async () => {
    [widget, WIDGET] = await openWatchlist(shell);
    await widget.getByText("No Stock List").waitFor();
    // The sign-in's notices can lie over the widget.
    await clearToasts(shell);
    await pick(widget.getByRole("combobox", { name: "Watchlist" }), "+ Add new Watchlist");
    const create = widget.getByRole("dialog", { name: "Add New Watchlist" });
    // Enter submits: a key goes to the field whatever lies over the dialog's button.
    const name = create.getByLabel("Watchlist Name");
    await name.fill("Blue Chips");
    await name.press("Enter");
    await create.waitFor({ state: "detached" });
    await showsList(shell, WIDGET, "Blue Chips");
    // Its "Success add new watchlist!" can lie over the list bar's buttons, and a pointer held
    // over a toast keeps it.
    await clearToasts(shell);
  });

  await step("three stocks are added from the stock picker", () => addFromPicker(widget, ["BBCA", "TLKM"], ["ASII"]));

  await step("a second window shows the same list", async () => {
    other = await context.newPage();
    other.setDefaultTimeout(60000 * scale);
    await other.goto(`${origin}/stock?token=${token}&label=sub-watchlist`);
    await other.waitForSelector('[data-screen="StockScreen"]');
    [otherWidget, OTHER] = await openWatchlist(other);
    await showsList(other, OTHER, "Blue Chips");
    await showsCodes(other, OTHER, ["BBCA", "TLKM", "ASII"]);
  });

  // The check panel writes the list behind the widgets' copy; the widget's next edit keeps it.
  panel = await openPage(context);
  assert.deepEqual(await entriesOf(panel, "Blue Chips"), ["RG.BBCA", "RG.TLKM", "RG.ASII"]);
  const written = await invoke(panel, "update_stock_to_watchlist", { name: "Blue Chips", stockCodes: ["RG.BBCA", "RG.TLKM", "RG.ASII", "RG.GOTO"] });
  assert.equal(written.ok, true, JSON.stringify(written.value));
  await step("a stock added over the panel's write keeps it", async () => {
    await addFromPicker(widget, ["UNVR"]);
    assert.deepEqual(await entriesOf(panel, "Blue Chips"), ["RG.BBCA", "RG.TLKM", "RG.ASII", "RG.GOTO", "RG.UNVR"]);
    await showsCodes(shell, WIDGET, ["BBCA", "TLKM", "ASII", "GOTO", "UNVR"]);
    await showsCodes(other, OTHER, ["BBCA", "TLKM", "ASII", "GOTO", "UNVR"]);
  });

  await step("a stock is added from the top 50's watchlist button", async () => {
    fromTop = await addFromTop50(shell, "Blue Chips");
    assert.deepEqual(await entriesOf(panel, "Blue Chips"), ["RG.BBCA", "RG.TLKM", "RG.ASII", "RG.GOTO", "RG.UNVR", `RG.${fromTop}`]);
    await showsCodes(shell, WIDGET, ["BBCA", "TLKM", "ASII", "GOTO", "UNVR", fromTop]);
    await showsCodes(other, OTHER, ["BBCA", "TLKM", "ASII", "GOTO", "UNVR", fromTop]);
  });
});

test("the list's rows are live and their mini charts drawn", async (t) => {
  if (skipped(t)) return;
  // Live rows: the table's prices change with the market's ticks; the mini charts draw a line.
  await step("the rows change with the market", async () => {
    const prices = () => widget.locator('[data-testid="watchlist-widget"]').innerText();
    await shell.waitForFunction(
      ([s, before]) => document.querySelector(`${s} [data-testid="watchlist-widget"]`)?.innerText !== before,
      [WIDGET, await prices()],
      { timeout: 30000 * scale },
    );
  });
  await step("the mini charts draw a line", () =>
    shell.waitForFunction(
      (s) => Number(document.querySelector(`${s} [data-testid="mini-chart-BBCA"]`)?.getAttribute("data-points") ?? 0) >= 2,
      WIDGET,
      { timeout: 30000 * scale },
    ),
  );
});

test("the list is renamed in one window, a stock removed in the other, and the list deleted", async (t) => {
  if (skipped(t)) return;
  const kept = ["TLKM", "ASII", "GOTO", "UNVR", fromTop];
  await step("the list is renamed in the first window", async () => {
    await clearToasts(shell);
    await widget.getByRole("button", { name: "Rename Watchlist", exact: true }).click();
    const rename = widget.getByRole("dialog", { name: "Rename Watchlist" });
    await rename.getByLabel("New Watchlist Name").fill("Banks");
    await rename.getByRole("button", { name: "Submit" }).click();
    await rename.waitFor({ state: "detached" });
    await showsList(shell, WIDGET, "Banks");
    await showsList(other, OTHER, "Banks");
    // The rename's toast can lie over the list bar's buttons.
    await clearToasts(shell);
  });
  assert.deepEqual(await entriesOf(panel, "Banks"), ["BBCA", ...kept].map((c) => `RG.${c}`));

  await step("a stock is removed in the second window", async () => {
    await clearToasts(other);
    await otherWidget.getByRole("button", { name: "Remove BBCA", exact: true }).click();
    await showsCodes(other, OTHER, kept);
    await showsCodes(shell, WIDGET, kept);
    await clearToasts(other);
  });
  assert.deepEqual(await entriesOf(panel, "Banks"), kept.map((c) => `RG.${c}`));

  await step("the list is deleted in the first window", async () => {
    await widget.getByRole("button", { name: "Delete Watchlist", exact: true }).click();
    await shell.getByRole("button", { name: "Ok", exact: true }).click();
    await widget.getByRole("combobox", { name: "Watchlist" }).getByText("No Watchlist Found", { exact: true }).waitFor();
    await otherWidget.getByRole("combobox", { name: "Watchlist" }).getByText("No Watchlist Found", { exact: true }).waitFor();
  });
  const names = await invoke(panel, "get_watchlist_names");
  assert.deepEqual(names.value.data, []);
});

// The live lists of the Quote menu in Chromium, against the real core and the sandbox broker running
// its seeded market: the running trade lists the market's trades, keeps to a chosen stock and
// stands still while paused; the top 50 re-ranks as the market moves, and its + acts on the row
// that was pressed however the list re-ranks before the release.
// The file signs in once; every case starts from an empty canvas.
//
// Started by ./run; quote_flows.mjs holds what the quote flows share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { changed, fromQuoteMenu, frames, page, pickStock, scaled, signedInWithMarket, texts, withCommands } from "./quote_flows.mjs";
import { clearToasts, pick, sizeSettled } from "./support.mjs";

signedInWithMarket();

test("the running trade shows the market's trades, keeps to a chosen stock and stands still while paused", async () => {
  await fromQuoteMenu("Running Trade");
  const rt = frames("stk-live-trade");
  await rt.waitFor();
  const codes = () => rt.locator("tbody tr td:nth-child(2)").allTextContents().then((l) => l.filter(Boolean));
  // Market-wide: trades of several stocks.
  await page.waitForFunction(() => new Set([...document.querySelectorAll('[data-testid="running-trade"] tbody tr td:nth-child(2)')].map((c) => c.textContent).filter(Boolean)).size > 2);

  // The list scrolls in its own table within the frame (not the frame's body), and scrolling it
  // pauses the list; Play takes it back to the newest trades.
  const table = rt.locator('[data-testid="running-trade"] .kp-table-container');
  await page.waitForFunction(() => {
    const t = document.querySelector('[data-testid="running-trade"] .kp-table-container');
    return !!t && t.scrollHeight > t.clientHeight;
  });
  await table.hover();
  await page.mouse.wheel(0, 200);
  await rt.getByTestId("rt-state").and(page.getByText("Paused")).waitFor();
  assert.deepEqual(await table.evaluate((t) => [t.scrollTop > 0, t.closest(".kp-widget-body").scrollTop]), [true, 0]);
  await rt.getByRole("button", { name: "Play", exact: true }).click();
  await rt.getByTestId("rt-state").and(page.getByText("Live")).waitFor();
  assert.equal(await table.evaluate((t) => t.scrollTop), 0);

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

test("the running trade keeps to the stocks of a chosen watchlist", async () => {
  const name = "RT Banks";
  await withCommands(async (call) => {
    const made = await call("create_new_default_watchlist", { watchlistName: name });
    assert.equal(made.ok, true, JSON.stringify(made.value));
    const filled = await call("update_stock_to_watchlist", { name, stockCodes: ["RG.BBRI", "RG.TLKM"] });
    assert.equal(filled.ok, true, JSON.stringify(filled.value));
  });

  await fromQuoteMenu("Running Trade");
  const rt = frames("stk-live-trade");
  await rt.waitFor();
  const codes = () => rt.locator("tbody tr td:nth-child(2)").allTextContents().then((l) => l.filter(Boolean));
  await rt.getByTestId("rt-options").click();
  const options = page.locator('[aria-label="Running trade stocks"]');
  await options.getByText("Watchlist", { exact: true }).click();
  await pick(options.getByRole("combobox", { name: "Watchlist", exact: true }), name);
  await page.keyboard.press("Escape");
  await rt.getByTestId("rt-options").and(page.locator(".kp-rt-dot")).waitFor();
  const inList = (l) => l.length > 0 && l.every((c) => c === "BBRI" || c === "TLKM");
  await changed(async () => ((l) => (inList(l) ? l : []))(await codes()), null, "the watchlist's trades");
  const times = () => rt.locator("tbody tr[data-row-index]").allInnerTexts().then((l) => l.filter((t) => t.trim()).slice(0, 10));
  await changed(times, await times(), "the watchlist's trades");
  assert.ok(inList(await codes()), JSON.stringify(await codes()));
});

test("the top 50 re-ranks as the market moves", async () => {
  await fromQuoteMenu("Top 50 Regular Stocks");
  const top = frames("stk-top-50-stocks");
  await top.waitFor();
  const ranking = () => texts(top, "top50-code");
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="top50-code"]').length > 5);
  // The watchlist button leads each row, before the code.
  const headers = (await top.locator("thead th").allInnerTexts()).map((h) => h.trim());
  assert.ok(headers[0].startsWith("Action") && headers[1].startsWith("Code"), JSON.stringify(headers));
  const first = await ranking();
  // The rows follow the books between the feed's minutes, and the table keeps them ranked.
  await changed(ranking, first, "the top 50's order");
});

test("the top 50's + pressed while the list re-ranks adds the stock that was under the pointer at the press", async () => {
  // A list to add to, made in a watchlist as a trader makes one.
  await fromQuoteMenu("Watchlist");
  const watchlist = frames("stk-watchlist").first();
  await watchlist.waitFor();
  await clearToasts(page);
  await pick(watchlist.getByRole("combobox", { name: "Watchlist" }), "+ Add new Watchlist");
  const create = watchlist.getByRole("dialog", { name: "Add New Watchlist" });
  await create.getByLabel("Watchlist Name").fill("Pressed");
  await create.getByLabel("Watchlist Name").press("Enter");
  await create.waitFor({ state: "detached" });
  await clearToasts(page);
  await watchlist.getByRole("button", { name: "Close" }).click();
  await watchlist.waitFor({ state: "detached" });

  await fromQuoteMenu("Top 50 Regular Stocks");
  const top = frames("stk-top-50-stocks");
  await top.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="top50-code"]').length > 5);
  // A resize of the frame closes the lists' popover: press once the frame has its size.
  await sizeSettled(page, '[data-testid="widget-stk-top-50-stocks"]');
  // Measured in one look: a row's + is a new element once another stock ranks into its place, so a
  // button found first and measured after can be gone by then.
  const box = await page.evaluate(() => {
    const r = document.querySelectorAll('[data-screen="StockScreen"] [data-testid^="widget-stk-top-50-stocks"] button[aria-label$=" to a watchlist"]')[2]?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
  });
  assert.ok(box, "the top 50 draws a third row's +");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  // The stock is the one pressed, read at the press: the rows can re-rank between finding the
  // button and pressing where it was.
  await page.evaluate(() => {
    window.__pressedPlus = null;
    const read = (e) => (window.__pressedPlus = e.target.closest("button")?.getAttribute("aria-label") ?? "");
    document.addEventListener("pointerdown", read, { capture: true, once: true });
  });
  await page.mouse.down();
  const label = await page.evaluate(() => window.__pressedPlus);
  assert.match(label ?? "", / to a watchlist$/, "the press landed on a row's +");
  const code = label.replace(/^Add /, "").replace(/ to a watchlist$/, "");
  // Held until the rows' own %Chg figures stand out of their ranking: the list has re-ranked since the press.
  await page.waitForFunction(
    () => {
      const table = document.querySelector('[data-testid="top50"]');
      const column = [...table.querySelectorAll("thead th")].findIndex((th) => th.textContent.trim().startsWith("%Chg"));
      const shown = [...table.querySelectorAll("tbody tr[data-row-index]")].map((tr) => Number(tr.cells[column]?.textContent.replace("%", "")));
      return shown.some((v, i) => i > 0 && v > shown[i - 1]);
    },
    null,
    { timeout: scaled(90000), polling: 100 },
  );
  await page.mouse.up();
  const lists = page.getByRole("dialog", { name: "Add Stock" });
  await lists.waitFor();
  assert.match(await lists.innerText(), new RegExp(`Stock Code : ${code}\\b`));
  await lists.getByLabel("Pressed", { exact: true }).check();
  await lists.getByRole("button", { name: "Add Stock", exact: true }).click();
  await top.getByRole("button", { name: `Watchlists of ${code}`, exact: true }).waitFor();
});

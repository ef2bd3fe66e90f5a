// The corporate feature's widgets against the sandbox broker with its market (seeded, its clock
// pinned): the calendar marks the month's corporate actions on their days and lists a day's
// events as the broker's month answer names them; a stored layout that holds the Corporate
// Actions list draws it, the list filters by kind and by stock, and a stock's news item opens with
// its markup sanitised.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, openPage, pick, signedInSession, storeCorporateActionsFrame } from "./support.mjs";

let context;
let page;
let panel;
const flow = signedInSession("corporate", { ready: (s) => ({ context, page } = s) });

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p, id) => p.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

/** The broker's answer as the page gets it, asked through a panel page of its own. */
async function answerOf(cmd, args) {
  panel ??= await openPage(context, "panel");
  const answer = await invoke(panel, cmd, args);
  assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// The dated stages of each kind, as the broker's month answer carries them.
const STAGES = {
  DIVIDEND: [["cumDate", "Cum Date"], ["exDate", "Ex Date"], ["recordingDate", "Rec Date"], ["paymentDate", "Payment"]],
  BONUS: [["cumDate", "Cum Date"], ["exDate", "Ex Date"], ["recordingDate", "Rec Date"], ["paymentDate", "Payment"]],
  "STOCK-SPLIT": [["cumDate", "Cum Date"], ["exDate", "Ex Date"], ["recordingDate", "Rec Date"]],
  "REVERSE-SPLIT": [["cumDate", "Cum Date"], ["exDate", "Ex Date"], ["recordingDate", "Rec Date"]],
  "RIGHT-ISSUE": [["cumDate", "Cum Date"], ["exDate", "Ex Date"], ["recordingDate", "Rec Date"], ["tradingStart", "Trading Start"], ["tradingEnd", "Trading End"]],
  WARRANT: [["tradingStart", "Trading Start"], ["tradingEnd", "Trading End"], ["exerciseStart", "Exercise Start"], ["exerciseEnd", "Exercise End"]],
  RUPS: [["date", ""]],
  "PUBLIC-EXPOSE": [["date", ""]],
};

/** Each event of the answer's items within the month: "date stock stage". */
function monthEvents(items, month) {
  return items.flatMap((item) =>
    (STAGES[item.type] ?? []).filter(([member]) => String(item[member] ?? "").startsWith(`${month}-`)).map(([member, stage]) => ({ date: item[member], stock: item.stockCode, stage })),
  );
}

test(
  "the calendar marks the month's actions on their days and lists a chosen day's events as the broker names them",
  flow(async () => {
    // The group has one entry: the bar draws it as the item itself.
    await header(page).getByRole("menuitem", { name: "Calendar", exact: true }).click();
    const calendar = frame(page, "stk-calendar");
    await calendar.locator('[data-testid="corporate-calendar"]').waitFor();
    const title = await calendar.locator('[data-testid="calendar-month"]').textContent();
    const months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
    const [name, year] = title.split(" ");
    const monthNumber = months.indexOf(name) + 1;
    assert.ok(monthNumber > 0, title);
    const month = `${year}-${String(monthNumber).padStart(2, "0")}`;

    const answer = await answerOf("get_corporate_action_calendar", { categoryType: "", month: monthNumber, year: Number(year) });
    const events = monthEvents(answer.data, month);
    assert.ok(events.length > 0, "the sandbox dates actions around the exchange's day");
    const perDay = {};
    for (const e of events) perDay[e.date] = (perDay[e.date] ?? 0) + 1;

    // Every day of the month shows one marker per event (five dots and "+N" past six).
    await page.waitForFunction(() => !document.querySelector('[data-testid="calendar-events"][data-loading]'));
    const shown = await calendar.locator(".kp-calendar-day:not(.kp-outside)").evaluateAll((days) =>
      Object.fromEntries(
        days.map((d) => {
          const more = /\+(\d+)/.exec(d.textContent ?? "");
          return [d.dataset.date, d.querySelectorAll(".kp-dot").length + (more ? Number(more[1]) : 0)];
        }),
      ),
    );
    for (const [day, count] of Object.entries(shown)) assert.equal(count, perDay[day] ?? 0, `markers of ${day}`);

    // A day with the most events: its list holds exactly those events, by stock and stage.
    const [busiest] = Object.entries(perDay).sort((a, b) => b[1] - a[1])[0];
    await calendar.locator(`.kp-calendar-day[data-date="${busiest}"]`).click();
    await calendar.locator(`[data-testid="calendar-events"][data-day="${busiest}"]`).waitFor();
    const listed = await calendar.locator('[data-testid="calendar-event"]').evaluateAll((rows) =>
      rows.map((r) => `${r.dataset.date} ${r.dataset.stock} ${r.querySelector(".kp-corp-event-stage").textContent}`),
    );
    const expected = events.filter((e) => e.date === busiest).map((e) => `${e.date} ${e.stock} ${e.stage}`);
    assert.deepEqual([...listed].sort(), [...expected].sort());
    // A second click lets the day go: the whole month is listed.
    await calendar.locator(`.kp-calendar-day[data-date="${busiest}"]`).click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="calendar-events"]').dataset.day);
    assert.equal(await calendar.locator('[data-testid="calendar-event"]').count(), events.length);

    // The grid view with "All" chosen shows the first category's table.
    await calendar.getByRole("tab", { name: "Grid view" }).click();
    const grid = calendar.locator('[data-testid="calendar-grid"]');
    await grid.waitFor();
    assert.equal(await grid.getAttribute("data-type"), "DIVIDEND");
    await page.waitForFunction(() => !document.querySelector('[data-testid="calendar-grid"][data-loading]'));
    assert.deepEqual(
      (await grid.locator("thead th").allTextContents()).map((t) => t.trim()).filter(Boolean),
      ["Symbol", "Dividend", "Cum Date", "Ex Date", "Rec. Date", "Pay Date"],
    );
    await calendar.getByRole("tab", { name: "List view" }).click();
    await frame(page, "stk-calendar").getByRole("button", { name: "Close", exact: true }).click();
    await frame(page, "stk-calendar").waitFor({ state: "detached" });
  }),
);

test(
  "a stored layout holding the Corporate Actions list draws it; it filters by kind and by stock, and a news item opens sanitised",
  flow(async () => {
    // Another page of the program would hand its own copy of the layout to the new one.
    await panel?.close();
    panel = undefined;
    // The active workspace as storage keeps it, with the list in it, before the page loads anew
    // and reads it (the page still running could write its own copy back before it goes).
    await page.addInitScript(storeCorporateActionsFrame);
    await page.reload();
    const list = frame(page, "stk-corp-news");
    await list.locator('[data-testid="corporate-actions"]').waitFor();
    const table = list.locator('[data-testid="corporate-actions-table"]');

    const all = (await answerOf("get_all_corporate_action", {})).data;
    assert.ok(all.length > 0);
    const codes = () => table.locator('[data-testid="corporate-action-code"]').allTextContents();
    await page.waitForFunction((n) => document.querySelector('[data-testid="corporate-actions-table"]')?.dataset.rows === String(n), all.length);
    assert.deepEqual(await codes(), all.map((r) => r.stockCode));

    // By kind: the dividends alone, named by their category's label.
    await pick(list.getByRole("combobox", { name: "Category" }), "Dividend");
    const dividends = all.filter((r) => r.action === "DIVIDEND");
    await page.waitForFunction((n) => document.querySelector('[data-testid="corporate-actions-table"]').dataset.rows === String(n), dividends.length);
    assert.deepEqual(await codes(), dividends.map((r) => r.stockCode));
    const kinds = await table.locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.lastElementChild.textContent));
    assert.ok(kinds.length && kinds.every((k) => k === "Dividend"), JSON.stringify(kinds));

    // By stock: a stock with a public expose, every kind again.
    await pick(list.getByRole("combobox", { name: "Category" }), "All News");
    const expose = all.find((r) => r.action === "PUBLIC-EXPOSE");
    assert.ok(expose, "the sandbox has a public expose");
    const box = list.getByPlaceholder("Insert stock code");
    await box.fill(expose.stockCode);
    await box.press("Enter");
    const own = all.filter((r) => r.stockCode === expose.stockCode);
    await page.waitForFunction((n) => document.querySelector('[data-testid="corporate-actions-table"]').dataset.rows === String(n), own.length);
    assert.deepEqual(await codes(), own.map((r) => r.stockCode));

    // Its news: the public expose's item opens, its markup drawn safe.
    await table.locator('tbody tr', { hasText: "Public Expose" }).locator('[data-testid="corporate-action-code"]').click();
    const news = list.locator(`[data-testid="corporate-news"][data-stock="${expose.stockCode}"]`);
    await news.locator('[data-testid="corporate-kind-news"][data-kind="PUBLIC-EXPOSE"] dd').first().waitFor();
    const item = news.locator('[data-testid="corporate-news-item"]', { hasText: "public expose" }).first();
    await item.locator("button").click();
    const body = item.locator('[data-testid="corporate-news-body"]');
    await body.waitFor();
    const text = await body.textContent();
    assert.match(text, new RegExp(`^${expose.stockCode}: public expose on \\d{4}-\\d{2}-\\d{2}, \\S`));
    assert.equal(await body.locator("b").count(), 1, "its venue stays bold");
    const html = await body.innerHTML();
    assert.doesNotMatch(html, /<img|<script|onerror|sandbox\.invalid/i);
    assert.notEqual(await page.title(), "hostile");
  }),
);

// Company research in Chromium, against the real core and the sandbox broker running its seeded
// market: the stock detail of a stock chosen in its search follows the market's price and fills
// each research tab from the sandbox's figures for that company; the financial highlights show the
// yearly figures the sandbox serves; the stock detail's market sections show its trade book and
// daily prices, and a code of the Top 50 refills it; its watchlist button adds the stock.
// The file signs in once; every case starts from an empty canvas.
import assert from "node:assert/strict";
import { test } from "node:test";

import { changed, fromQuoteMenu, frames, page, pickStock, signedInWithMarket, withCommands } from "./quote_flows.mjs";

signedInWithMarket();

/** With KOVRAPLUS_SCREENSHOTS set, the page as it stands, for looking at the widgets. */
async function shot(name) {
  if (process.env.KOVRAPLUS_SCREENSHOTS) await page.screenshot({ path: `${process.env.KOVRAPLUS_SCREENSHOTS}/${name}.png` });
}

/** Chooses an entry of the Analysis menu. */
async function fromAnalysisMenu(label) {
  const header = page.locator('[data-testid="layout-header"]');
  await header.getByRole("button", { name: "Analysis", exact: true }).first().click();
  await header.locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

/** A figure in the page's short form: two decimals with a decimal comma and K, M, B or T. */
function short(value) {
  for (const [scale, suffix] of [[1e12, "T"], [1e9, "B"], [1e6, "M"], [1e3, "K"]]) {
    if (Math.abs(value) >= scale) return (value / scale).toFixed(2).replace(/\.0$/, "").replace(".", ",") + suffix;
  }
  return String(value);
}

async function openStockDetail(code) {
  await fromQuoteMenu("Stock Detail");
  const detail = frames("stk-stock-detail");
  await detail.waitFor();
  await pickStock(detail.locator(".kp-sd-search"), code);
  await detail.locator('[data-testid="stock-detail-name"]', { hasText: /\S/ }).waitFor();
  return detail;
}

test("the stock detail of a searched stock follows its price and fills every research tab from the sandbox", async () => {
  const detail = await openStockDetail("BBCA");
  assert.equal(await detail.getByTestId("stock-detail-name").textContent(), "Bank Central Asia Tbk.");
  const last = () => detail.getByTestId("stock-detail-last").allTextContents();
  await detail.getByTestId("stock-detail-last").waitFor();
  await changed(last, await last(), "the stock detail's last price");

  // The chart's scheme is served in the program's own windows only: here the tab says so.
  await detail.getByTestId("technical-chart-elsewhere").waitFor();

  const sandbox = await withCommands(async (call) => ({
    stats: (await call("get_key_statistics", { stock: "BBCA" })).value,
    profile: (await call("company_detail", { code: "BBCA" })).value,
  }));

  await detail.getByRole("tab", { name: "Key Stats" }).click();
  const income = detail.getByTestId("ks-incomeStatement");
  await income.waitFor();
  assert.match(await income.textContent(), new RegExp(`Revenue \\(TTM\\)${sandbox.stats.incomeStatement.revenueTtm.replace(/[.,]/g, "\\$&")}`));
  const table = detail.getByTestId("ks-period-table");
  for (const year of sandbox.stats.netIncome.keystatistic) assert.ok((await table.textContent()).includes(year), year);
  await shot("stock_detail_key_stats");

  await detail.getByRole("tab", { name: "Comparison" }).click();
  await detail.getByTestId("compare-BBCA").waitFor();
  await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="compare-BBCA"] .kp-compare-box')?.textContent ?? ""));
  // The year's range comes from the day bars.
  for (const label of ["Highest Price", "Lowest Price"]) {
    await page.waitForFunction((l) => /\d/.test(document.querySelector(`[data-testid="compare-BBCA"] .kp-compare-box[data-label="${l}"]`)?.textContent ?? ""), label);
  }

  await detail.getByRole("tab", { name: "Seasonality" }).click();
  await detail.getByTestId("season-average").waitFor();
  const years = await detail.locator('[data-testid^="season-2"]').count();
  assert.equal(years, 10, "ten years of monthly returns");
  await shot("stock_detail_seasonality");

  await detail.getByRole("tab", { name: "Profile" }).click();
  const profile = detail.getByTestId("profile");
  await profile.waitFor();
  const people = sandbox.profile.data.directors[0].value;
  assert.ok((await profile.textContent()).includes(people), `the president director ${people}`);
  assert.ok((await profile.textContent()).includes("Public"));
  await shot("stock_detail_profile");

  // The broker and corporate-action tabs show the views the brokers and corporate modules lend.
  for (const name of ["Broker Flow", "Broker Summary", "Corp Action"]) {
    await detail.getByRole("tab", { name }).click();
    await detail.locator('[data-testid^="stock-detail-tab-"]').waitFor();
    assert.equal(await detail.getByTestId("stock-detail-unlent").count(), 0, `${name} is lent`);
    await shot(`stock_detail_${name.toLowerCase().replace(" ", "_")}`);
  }
});

test("the financial highlights show the yearly figures the sandbox serves for the company, newest first", async () => {
  await fromAnalysisMenu("Financial Highlights");
  const widget = frames("stk-financial-highlights");
  await widget.waitFor();
  const sheet = await withCommands(async (call) => (await call("post_balance_sheet", { x: "x", userId: "demo", stock: "bbca", ops: "ybalsheet" })).value);
  const newest = sheet.x.at(-1);
  const total = short(sheet.totalasset.at(-1));
  await widget.getByText(total, { exact: true }).first().waitFor();
  const text = await widget.textContent();
  assert.ok(text.indexOf(newest) < text.indexOf(sheet.x[0]), `${newest} before ${sheet.x[0]}`);

  await fromAnalysisMenu("Financial Ratio");
  const ratio = frames("stk-financial-ratio");
  await ratio.getByText(newest.slice(0, 4), { exact: true }).first().waitFor();
  await shot("financials");
  await fromAnalysisMenu("Company Detail");
  await frames("stk-company-detail").getByTestId("company-holders").waitFor();
  await shot("company_detail");
});

test("the stock detail's watchlist button adds the stock to a list", async () => {
  await withCommands(async (call) => {
    const names = (await call("get_watchlist_names", {})).value?.data ?? [];
    if (!names.includes("Research")) await call("create_new_default_watchlist", { watchlistName: "Research" });
  });
  // The lists are read when the signed-in frame opens.
  await page.reload();
  await page.locator('[data-testid="layout-header"]').waitFor();
  const detail = await openStockDetail("TLKM");
  await detail.getByRole("button", { name: "Add TLKM to a watchlist" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Research").check();
  await dialog.getByRole("button", { name: "Add Stock" }).click();
  await detail.getByRole("button", { name: "Watchlists of TLKM" }).waitFor();
  const entries = await withCommands(async (call) => (await call("get_stock_list_by_watchlist_name", { watchlistName: "Research" })).value);
  assert.ok(JSON.stringify(entries).includes("RG.TLKM"), JSON.stringify(entries));
});

/** A whole number as the page writes it: "." between thousands. */
const thousands = (n) => String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");

test("the stock detail's market sections show the sandbox's trade book, activity and daily prices", async () => {
  const detail = await openStockDetail("BBCA");
  const section = (id) => detail.getByTestId(`stock-detail-section-${id}`);

  await section("TradeBook").getByRole("button", { name: "Trade Book" }).click();
  await section("TradeBook").getByTestId("trade-book-chart").waitFor();
  await section("TradeBook").getByRole("tab", { name: "Price" }).click();
  const byPrice = section("TradeBook").getByTestId("trade-book-price");
  await byPrice.getByTestId("trade-book-price-total").waitFor();
  // One answer's rows and its total agree: the lots of every price add up to the day's.
  const lots = await byPrice.evaluate((table) => {
    const lot = (cells) => Number(cells[1].textContent.replace(/\./g, ""));
    const rows = [...table.querySelectorAll('[data-testid="trade-book-price-row"]')].map((r) => lot(r.cells));
    return { rows, total: lot(table.querySelector('[data-testid="trade-book-price-total"]').cells) };
  });
  assert.ok(lots.rows.length > 0 && lots.total > 0, JSON.stringify(lots));
  assert.equal(lots.rows.reduce((a, b) => a + b, 0), lots.total);
  await section("TradeBook").getByRole("tab", { name: "Time" }).click();
  const first = section("TradeBook").getByTestId("trade-book-time-row").first();
  await first.waitFor();
  assert.match(await first.locator("td").first().textContent(), /^\d\d:\d\d/);
  await shot("stock_detail_trade_book");

  await section("Activity").getByRole("button", { name: "Foreign / Domestic" }).click();
  await section("Activity").getByTestId("foreign-domestic-activity").waitFor();

  // Yesterday's row closes at the stock's previous close, as the chart service's day bars have it.
  const to = Math.floor(Date.now() / 1000);
  const bars = await withCommands(async (call) => (await call("get_index_chart_data", { symbol: "BBCA", resolution: "1D", from: to - 31 * 86400, to })).value);
  assert.ok(Array.isArray(bars) && bars.length >= 2, JSON.stringify(bars));
  await section("Daily").getByRole("button", { name: "Daily" }).click();
  const rows = section("Daily").getByTestId("daily-price-row");
  await rows.nth(1).waitFor();
  assert.equal(await rows.nth(1).locator("td").nth(3).textContent(), thousands(bars.at(-2).close));
  await shot("stock_detail_daily");
});

test("a code of the Top 50 refills the open stock detail with that stock, its sections folded", async () => {
  const detail = await openStockDetail("BBCA");
  await detail.getByRole("button", { name: "Daily" }).click();
  await detail.getByTestId("daily-prices").waitFor();
  await fromQuoteMenu("Top 50 Regular Stocks");
  const top = frames("stk-top-50-stocks");
  await top.waitFor();
  const other = top.locator('[data-testid="top50-code"]:not([data-code="BBCA"])').first();
  await other.waitFor();
  const code = await other.getAttribute("data-code");
  await other.click();
  await page.waitForFunction(() => {
    const name = document.querySelector('[data-testid^="widget-stk-stock-detail"] [data-testid="stock-detail-name"]')?.textContent ?? "";
    return name !== "" && name !== "Bank Central Asia Tbk.";
  });
  assert.ok(code && code !== "BBCA");
  assert.equal(await frames("stk-stock-detail").count(), 1, "the open stock detail is refilled, not a second one opened");
  assert.equal(await detail.getByRole("button", { name: "Daily" }).getAttribute("aria-expanded"), "false");
  assert.equal(await detail.getByRole("button", { name: "Order Book" }).getAttribute("aria-expanded"), "true");
});

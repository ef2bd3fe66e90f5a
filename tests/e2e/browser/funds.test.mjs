// The fund screen's widgets against the sandbox broker: the catalogue lists the simulated funds,
// sorts, filters and compares three on one chart; a fund's detail shows its NAV line and documents;
// a changed risk profile changes the recommendations; the fund watchlist adds and removes and
// outlasts a sign-out; the simulation's result is the one the served NAV history gives; the global
// search finds a fund by name.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { clearToasts, invoke, openPage, pick, signIn, signedInSession, thousands } from "./support.mjs";

const ACCOUNT_F = "0010001F";
const CIF = "C00010001";

let context;
let page;
let panel; // the page with the core panel, for the answers the page gets
let catalogue = [];

const flow = signedInSession("funds", {
  viewport: { width: 1600, height: 1000 },
  ready: async (s) => {
    ({ context, page } = s);
    // The panel first: a page that opens shares the account stores, and would take this one back to
    // the stock account.
    panel = await openPage(context, "panel");
    await page.bringToFront();
    await toFundScreen();
    const answer = await invoke(panel, "get_asmg_product_list_new", { clearCache: "0" });
    assert.equal(answer.ok, true, JSON.stringify(answer.value));
    catalogue = answer.value;
  },
});

const header = () => page.locator('[data-testid="layout-header"]');
const frame = (id) => page.locator(`[data-screen="MutualScreen"] [data-testid="widget-${id}"]`);

async function toFundScreen() {
  await header().getByTestId("account-selector").click();
  await header().getByTestId(`account-${ACCOUNT_F}`).click();
  await page.waitForFunction(() => location.pathname === "/mutual");
  await page.waitForSelector('[data-screen="MutualScreen"]');
}

async function choose(path) {
  const [top, ...rest] = path;
  await header().getByRole(rest.length ? "button" : "menuitem", { name: top, exact: true }).first().click();
  if (rest.length) await header().locator('[role="menu"]').last().getByRole("menuitem", { name: rest[0], exact: true }).first().click();
}

async function open(path, id) {
  await choose(path);
  await frame(id).waitFor();
  return frame(id);
}

async function close(id) {
  await frame(id).getByRole("button", { name: "Close", exact: true }).click();
  await frame(id).waitFor({ state: "detached" });
}

/** The codes of the drawn rows of a widget's table, in order. */
const rowCodes = (widget) =>
  widget.locator("tr[data-row-index]").evaluateAll((rows) => rows.map((r) => r.querySelector("td:nth-child(2)")?.textContent?.trim() ?? ""));

const best = (key) => [...catalogue].sort((a, b) => b[key] - a[key])[0];

test(
  "the catalogue lists the simulated funds, sorts, filters and compares three on one chart",
  flow(async () => {
    const widget = await open(["Product", "All Mutual Funds"], "mtl-all-mutual-funds");
    await widget.locator("tr[data-row-index]").first().waitFor();
    assert.ok(catalogue.length >= 24, `${catalogue.length} funds`);
    const first = await rowCodes(widget);
    assert.equal(first[0], catalogue[0].id);
    assert.ok(first.every((code) => catalogue.some((f) => f.id === code)));

    // Sorted by the one-year return, largest first (the second click).
    const oneYear = widget.locator('th[data-column="perf1y"]');
    await oneYear.click();
    await oneYear.click();
    await page.waitForFunction(() => document.querySelector('th[data-column="perf1y"]')?.getAttribute("aria-sort") === "descending");
    assert.equal((await rowCodes(widget))[0], best("perf_1y").id);

    // Only the equity funds.
    await widget.getByRole("button", { name: "Filter typeDesc", exact: true }).click();
    await widget.locator(".kp-popover").getByRole("button", { name: "Equity", exact: true }).click();
    const equity = catalogue.filter((f) => f.type_desc === "Equity").sort((a, b) => b.perf_1y - a.perf_1y).map((f) => f.id);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="all-mutual-funds"] tr[data-row-index]').length === n, equity.length);
    assert.deepEqual(await rowCodes(widget), equity);

    // Three of them compared: their rows over a chart of their NAV lines.
    await widget.getByRole("button", { name: "Compare", exact: true }).click();
    for (const code of equity.slice(0, 3)) await widget.getByLabel(`Compare ${code}`, { exact: true }).check();
    await widget.getByText("Compare 3 Mutual Funds", { exact: true }).waitFor();
    await widget.locator('[data-testid="compare-panel"]').getByRole("button", { name: "Compare", exact: true }).click();
    const chart = widget.locator('[data-testid="fund-nav-chart"]');
    await chart.waitFor();
    assert.equal(await chart.getAttribute("data-funds"), equity.slice(0, 3).join(","));
    await page.waitForFunction(() => Number(document.querySelector('[data-testid="fund-nav-chart"]')?.dataset.points) > 30);
    assert.deepEqual(await rowCodes(widget), equity.slice(0, 3));
    // A fourth is refused.
    await widget.getByRole("button", { name: "Stop Compare", exact: true }).click();
    await widget.getByRole("button", { name: "Filter typeDesc", exact: true }).click();
    await widget.locator(".kp-popover").getByRole("button", { name: "all", exact: true }).click();
    const fourth = catalogue.find((f) => !equity.slice(0, 3).includes(f.id)).id;
    await widget.getByLabel(`Compare ${fourth}`, { exact: true }).click();
    await page.getByText("Can only choose 3 products!").waitFor();
    assert.equal(await widget.getByLabel(`Compare ${fourth}`, { exact: true }).isChecked(), false);
    await clearToasts(page);
    await close("mtl-all-mutual-funds");
  }),
);

test(
  "at the smallest window the catalogue, laid against the canvas's edge, leaves the canvas unscrolled",
  flow(async () => {
    await page.setViewportSize({ width: 940, height: 690 });
    try {
      const widget = await open(["Product", "All Mutual Funds"], "mtl-all-mutual-funds");
      await widget.locator("tr[data-row-index]").first().waitFor();
      const canvas = page.locator('[data-screen="MutualScreen"] .kp-canvas');
      const edges = await canvas.evaluate((c, w) => ({ canvas: c.getBoundingClientRect().right, frame: w.getBoundingClientRect().right, scroll: c.scrollWidth, client: c.clientWidth }), await widget.elementHandle());
      assert.ok(edges.frame >= edges.canvas - 1, `the frame reaches the canvas's edge: ${JSON.stringify(edges)}`);
      assert.equal(edges.scroll, edges.client, `the canvas scrolls sideways: ${JSON.stringify(edges)}`);
      await close("mtl-all-mutual-funds");
    } finally {
      await page.setViewportSize({ width: 1600, height: 1000 });
    }
  }),
);

test(
  "a fund's detail shows its NAV line over the served history and its documents",
  flow(async () => {
    const fund = best("perf_5y");
    const widget = await open(["Product", "Product Detail"], "mtl-product-detail");
    await pick(widget.getByLabel("Mutual Fund", { exact: true }), `${fund.id} ${fund.shortname}`);
    await page.waitForFunction((id) => document.querySelector('[data-testid="product-detail"]')?.dataset.product === id, fund.id);
    assert.equal(await widget.getByTestId("product-name").textContent(), fund.name);
    const graph = await invoke(panel, "get_portfolio_product_graph", { filter: "1y", productId: fund.id, clearCache: 0 });
    assert.equal(graph.ok, true);
    await page.waitForFunction((n) => Number(document.querySelector('[data-testid="product-detail"] [data-testid="fund-nav-chart"]')?.dataset.points) === n, graph.value.nav_info.length);
    await widget.getByRole("tab", { name: "Documents", exact: true }).click();
    const link = widget.locator('[data-testid="documents"] a');
    await link.waitFor();
    assert.match(await link.textContent(), new RegExp(`/sandbox/fund-documents/${fund.id}/fund-fact-sheet$`));
    await widget.getByRole("button", { name: "Prospectus", exact: true }).waitFor();
    await widget.getByRole("tab", { name: "Information", exact: true }).click();
    await widget.getByText("Custodian Bank").waitFor();
    await close("mtl-product-detail");
  }),
);

test(
  "a changed risk profile changes the recommendations",
  flow(async () => {
    const before = await invoke(panel, "get_risk_profile", { cif: CIF, invNo: ACCOUNT_F });
    assert.equal(before.ok, true);
    const next = before.value.risk_profile_type === "4" ? "1" : "4";
    const profile = await open(["Account", "Update Risk Profile"], "mtl-update-risk-profile");
    await page.waitForFunction((g) => document.querySelector('[data-testid="update-risk-profile"]')?.dataset.grade === g, before.value.risk_profile_type);
    await profile.getByRole("button", { name: "Edit Profile", exact: true }).click();
    await profile.locator(`.kp-fund-card[data-code="${next}"]`).getByRole("button", { name: "Update Risk Profile", exact: true }).click();
    await page.getByText("Your risk profile updated").waitFor();
    await page.waitForFunction((g) => document.querySelector('[data-testid="update-risk-profile"]')?.dataset.grade === g, next);
    const after = await invoke(panel, "get_risk_profile", { cif: CIF, invNo: ACCOUNT_F });
    assert.equal(after.value.risk_profile_type, next);
    await clearToasts(page);
    await close("mtl-update-risk-profile");

    const widget = await open(["Recommendation", "Mutual Fund Recommendations"], "mtl-mutual-funds-recommendation");
    await widget.locator("tr[data-row-index]").first().waitFor();
    const types = await widget.locator("tr[data-row-index] td:nth-child(2)").allTextContents();
    assert.deepEqual([...new Set(types)].sort(), next === "4" ? ["Equity"] : ["Fixed Income", "Money Market"]);
    await close("mtl-mutual-funds-recommendation");
  }),
);

test(
  "the fund watchlist adds and removes funds and outlasts a sign-out",
  flow(async () => {
    const all = await open(["Product", "All Mutual Funds"], "mtl-all-mutual-funds");
    await all.locator("tr[data-row-index]").first().waitFor();
    // Two of the drawn rows (the table keeps its sort from the earlier flow).
    const [a, b] = (await rowCodes(all)).slice(1, 3);
    await all.getByRole("button", { name: `Add ${a} to watchlist`, exact: true }).click();
    await all.getByRole("button", { name: `Remove ${a} from watchlist`, exact: true }).waitFor();
    await all.getByRole("button", { name: `Add ${b} to watchlist`, exact: true }).click();
    await all.getByRole("button", { name: `Remove ${b} from watchlist`, exact: true }).waitFor();
    await clearToasts(page);
    await close("mtl-all-mutual-funds");

    const watchlist = async () => {
      const widget = await open(["Product", "Watchlist"], "mtl-favorite");
      await widget.locator('[data-testid="fund-watchlist"]').waitFor();
      return widget;
    };
    let widget = await watchlist();
    await page.waitForFunction(() => document.querySelector('[data-testid="fund-watchlist"]')?.dataset.count === "2");
    await close("mtl-favorite");

    // Out and in again: the server's list comes back.
    await header().getByTestId("account-selector").click();
    await page.locator(".kp-logout").click();
    await page.locator('[data-screen="LoginScreen"]').waitFor();
    await signIn(page, "demo", "demo123");
    await page.locator('[data-frame="AppLayout"]').waitFor();
    await toFundScreen();
    widget = await watchlist();
    await page.waitForFunction(() => document.querySelector('[data-testid="fund-watchlist"]')?.dataset.count === "2");
    await widget.getByRole("button", { name: `Remove ${a} from watchlist`, exact: true }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="fund-watchlist"]')?.dataset.count === "1");
    const left = await invoke(panel, "get_watchlist_mf", {});
    assert.deepEqual(left.value.data, [`MF.${b}`]);
    await clearToasts(page);
    await close("mtl-favorite");
  }),
);

test(
  "the simulation's result is the one the served NAV history gives",
  flow(async () => {
    const fund = catalogue.find((f) => f.type_desc === "Balanced");
    const widget = await open(["Investment Simulation"], "mtl-invesment-simulation");
    await widget.getByLabel("Simulated fund", { exact: true }).click();
    await widget.getByLabel("Simulated fund", { exact: true }).fill(fund.shortname);
    await widget.getByRole("option", { name: fund.shortname, exact: true }).click();
    await widget.locator('input[name="amount"]').fill("1000000");
    await pick(widget.getByLabel("Investment Pattern", { exact: true }), "Only Once");
    await pick(widget.getByLabel("Investment Period", { exact: true }), "1 Year");
    await widget.getByRole("button", { name: "Simulate", exact: true }).click();
    const graph = await invoke(panel, "get_portfolio_product_graph", { filter: "1y", productId: fund.id, clearCache: 0 });
    const points = graph.value.nav_info;
    const gain = Math.round((1_000_000 / points[0].nav) * points[points.length - 1].nav - 1_000_000);
    const shown = `Rp ${gain < 0 ? "-" : ""}${thousands(Math.abs(gain))}`;
    await page.waitForFunction((text) => document.querySelector('[data-testid="return-investment"]')?.textContent === text, shown);
    assert.equal(await widget.getByTestId("total-investment").textContent(), "Rp 1.000.000");
    await close("mtl-invesment-simulation");
  }),
);

test(
  "the global search finds a fund by name",
  flow(async () => {
    const fund = catalogue[4];
    await header().getByTestId("search-box").click();
    const dialog = page.getByRole("dialog", { name: "Search" });
    await dialog.getByLabel("Search text").fill(fund.shortname.toLowerCase());
    const row = dialog.getByRole("option").filter({ hasText: fund.id });
    await row.waitFor();
    assert.match(await row.textContent(), new RegExp(fund.shortname));
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  }),
);

// Saved workspaces, templates, alerts and the settings screens in Chromium, against the real core and
// the sandbox broker: a template from the chooser fills a live workspace; a workspace saved on the
// server comes back in a fresh profile after signing out and in, and is deleted there; the Help and
// What's New screens open from the Settings menu; the kinds only a stored layout holds draw, and the
// Trade Done alert set there is listed by the broker, beside a price alert.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { clearToasts, invoke, launchBrowser, openPage, scaled, withSandbox } from "./support.mjs";
import { layoutOf, openTile, saveAsTemplate, signInToChooser, signOut, tile, toChooser } from "./workspace_flows.mjs";

const ACCOUNT_T = "0010001T";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const header = (page) => page.locator('[data-testid="layout-header"]');
const frame = (page, id) => page.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

test("a template fills a live workspace; the workspace saved on the server comes back in a fresh profile and is deleted there", (t) =>
  withSandbox(t, browser, { market: true }, async (page, context) => {
    await signInToChooser(page);
    // The broker's templates, each with its picture.
    const market = tile(page, "Default Template", "Market Overview");
    await market.waitFor();
    for (const name of ["Market Overview", "Broker Watch", "Corporate Calendar"]) {
      const image = tile(page, "Default Template", name).locator("img");
      await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await image.elementHandle());
    }
    assert.equal(await page.locator('[data-screen="WorkspacePage"] h2:text-is("Saved Template") + .kp-ws-tiles [data-testid="workspace-tile"]').count(), 0);
    await page.screenshot({ path: "/tmp/settings-chooser.png" });

    await openTile(page, "Default Template", "Market Overview");
    for (const id of ["stk-index", "stk-live-trade", "stk-top-50-stocks"]) await frame(page, id).waitFor();
    // Live: the running trade fills from the market.
    await frame(page, "stk-live-trade").locator("tbody tr[data-row-index]").first().waitFor({ timeout: scaled(60000) });
    const arranged = await layoutOf(page);

    // Closing the tab asks for a name and saves the workspace on the server as a template.
    await saveAsTemplate(page, /Market Overview/, "Morning Desk");
    await toChooser(page);
    await tile(page, "Saved Template", "Morning Desk").waitFor();
    await clearToasts(page);
    await signOut(page);

    // Another profile: nothing of the first one's storage, only what the server keeps.
    const fresh = await browser.newContext();
    try {
      const other = await fresh.newPage();
      other.setDefaultTimeout(scaled(30000));
      await signInToChooser(other);
      await openTile(other, "Saved Template", "Morning Desk");
      for (const { id } of arranged) await frame(other, id).waitFor();
      assert.deepEqual(await layoutOf(other), arranged);

      // Deleted on the workspace page: gone from the server too.
      await toChooser(other);
      const again = tile(other, "Saved Template", "Morning Desk");
      await again.getByLabel("Template menu").click();
      await again.getByRole("menuitem", { name: "Delete", exact: true }).click();
      await other.getByRole("button", { name: "Yes", exact: true }).click();
      await other.locator("[data-sonner-toast]", { hasText: "Succesfully delete workspace template!" }).first().waitFor();
      await again.waitFor({ state: "detached" });
      const panel = await openPage(fresh);
      const listed = await invoke(panel, "get_workspace");
      assert.equal(listed.ok, true);
      assert.deepEqual(listed.value, []);
    } finally {
      await fresh.close();
    }
    void context;
  }));

test("Help and What's New open from the Settings menu; the stored kinds draw; Trade Done is set and listed by the broker", (t) =>
  withSandbox(t, browser, { market: true }, async (page, context) => {
    await signInToChooser(page);
    const panel = await openPage(context);
    // A layout another machine saved, with the kinds that only a stored layout opens, one this
    // version does not know and an entry that is no widget.
    const widget = (id, x, y, width, height) => ({
      id, label: id, window_id: "main", position_x: x, position_y: y, width, height, z_index: 61,
      is_max: false, is_min: false, active: true, is_pin_required: false, is_hidden: false, user_id: ACCOUNT_T,
    });
    const layout = [
      widget("stk-setting-set-alert", 0, 0, 440, 292),
      widget("stk-setting-market-info", 450, 0, 480, 360),
      widget("stk-notification", 940, 0, 380, 450),
      widget("stk-from-a-later-version", 0, 300, 300, 200),
      "stk-index",
    ];
    const saved = await invoke(panel, "save_workspace", {
      workspace: { workspaceName: "Alerts Desk", defaultWorkspace: false, layoutData: JSON.stringify(layout), active: true },
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.value));

    await page.reload();
    await toChooser(page);
    await openTile(page, "Saved Template", "Alerts Desk");
    await frame(page, "stk-setting-market-info").getByTestId("market-info").waitFor();
    await frame(page, "stk-notification").getByRole("tab", { name: "Notification" }).waitFor();
    const alerts = frame(page, "stk-setting-set-alert");
    const tradeDone = alerts.getByRole("button", { name: /^Trade Done (ON|OFF)$/ });
    await tradeDone.waitFor();
    assert.equal(await alerts.getByRole("button", { name: /^Marketing Campaign / }).isDisabled(), true);
    assert.deepEqual(
      (await layoutOf(page)).map((w) => w.id),
      ["stk-notification", "stk-setting-market-info", "stk-setting-set-alert"],
    );

    await tradeDone.click();
    await page.locator("[data-sonner-toast]", { hasText: "Set alert saved" }).first().waitFor();
    assert.equal(await tradeDone.textContent(), "ON");
    // A price alert beside it, as the broker's alert service takes one.
    const price = await invoke(panel, "set_alert", {
      body: { subsType: 2, alertInfo: { alertKey: null, alertData: { alertType: 2, parameter: "BBCA", inputType: 1, alertOnOff: true, alertInput: "99999999" } } },
    });
    assert.equal(price.ok, true, JSON.stringify(price.value));
    const listed = await invoke(panel, "get_alert");
    assert.equal(listed.ok, true);
    const trade = listed.value.data.onOffAlertInfo.find((a) => a.alertData.parameter === "eq_trade");
    assert.equal(trade.alertData.alertOnOff, true);
    const [priceAlert] = listed.value.data.inputAlertInfo;
    assert.equal(priceAlert.alertData.parameter, "BBCA");
    assert.deepEqual(
      priceAlert.alertData.alertInput.map((i) => [i.inputName, i.inputVal]),
      [["price", "99999999"], ["condition", ">="]],
    );

    // The Settings menu's screens.
    await clearToasts(page);
    await header(page).getByRole("button", { name: "Settings", exact: true }).first().click();
    await header(page).locator('[role="menu"]').last().getByRole("menuitem", { name: "Help", exact: true }).first().click();
    await frame(page, "stk-help").getByText("Need Help?").waitFor();
    await frame(page, "stk-help").getByText("Call Center").waitFor();
    await header(page).getByRole("button", { name: "Settings", exact: true }).first().click();
    await header(page).locator('[role="menu"]').last().getByRole("menuitem", { name: "What's New", exact: true }).first().click();
    await frame(page, "stk-about").getByText("New Update").waitFor();
  }));

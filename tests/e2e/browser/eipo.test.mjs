// The e-IPO widget against the sandbox broker's e-IPO site, framed through the core's "ipo" scheme
// (in this browser, the port the loopback transport serves it on): the site knows the signed-in
// user, lists the offerings of the stock list, opens one; the header's menus still open over the
// frame; and when the broker turns the user's token down, the frame waits for the renewed token
// and reopens at the page it was on.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { brokerCall, choose, frame, invoke, launchBrowser, openPage, origin, scaled, sharedFlows, signInToStock, startSandbox, token } from "./support.mjs";

let browser;
let servers;
let context;
let page;
let panel;
// What the widget wrote of the site's messages to the console.
const heard = [];

before(
  async () => {
    browser = await launchBrowser();
    servers = await startSandbox();
    if (servers.missing) return;
    context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    page = await context.newPage();
    page.setDefaultTimeout(scaled(30000));
    page.on("console", async (message) => {
      if (!message.text().startsWith("[e-IPO]")) return;
      heard.push(await message.args()[1]?.jsonValue().catch(() => null));
    });
    await signInToStock(page);
    panel = await openPage(context, "panel");
    await page.bringToFront();
  },
  { timeout: scaled(180000) },
);

after(async () => {
  await context?.close();
  await servers?.stop();
  await browser?.close();
});

const flow = sharedFlows("eipo", () => ({ servers, page }));

const widget = () => frame(page, "stk-ipo");
const site = () => widget().frameLocator('iframe[title="e-IPO"]');

/** The offerings of the site's start page: code, company, offer price and book-building days. */
async function offerings() {
  const rows = site().locator('[data-testid="ipo-offerings"] tr:has(td)');
  await rows.first().waitFor();
  const out = [];
  for (const row of await rows.all()) {
    const [code, name, price, days] = (await row.locator("td").allTextContents()).map((s) => s.trim());
    out.push({ code, name, price, days });
  }
  return out;
}

let listed = [];

test(
  "the e-IPO frame shows the signed-in user's offerings through the core, opens one, and the header's menus still open",
  flow(async () => {
    await choose(page, "e-IPO");
    await widget().waitFor();
    await site().getByTestId("ipo-user").waitFor();
    assert.equal(await site().getByTestId("ipo-user").textContent(), "Signed in as demo", "the core added the user's token");

    // The frame loads from the scheme's own port: not the page's, and no token in its address.
    const address = await widget().locator('iframe[title="e-IPO"]').getAttribute("src");
    const frameOrigin = new URL(address).origin;
    assert.match(frameOrigin, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(frameOrigin, origin);
    assert.equal(address, `${frameOrigin}/`);
    assert.ok(!address.includes(token));

    // The offerings are stocks of the list, under their own names.
    listed = await offerings();
    assert.ok(listed.length >= 2 && listed.length <= 5, JSON.stringify(listed));
    const stocks = await invoke(panel, "stock_init");
    await page.bringToFront();
    assert.equal(stocks.ok, true, JSON.stringify(stocks.value).slice(0, 300));
    const lines = String(stocks.value).split("\n");
    for (const o of listed) {
      const line = lines.find((l) => l.split("|")[0] === o.code);
      assert.ok(line?.split("|").includes(o.name), `${o.code} "${o.name}" in the stock list: ${line}`);
      assert.match(o.price, /^\d+$/);
      assert.match(o.days, /^\d\d-\d\d-\d{4} – \d\d-\d\d-\d{4}$/);
    }

    // One offering's page: its price per share and its book-building days, as the list has them.
    const [first] = listed;
    await site().getByRole("link", { name: first.code, exact: true }).click();
    await site().getByTestId("ipo-offering").waitFor();
    assert.equal(await site().getByTestId("ipo-offering").textContent(), `${first.code} · ${first.name}`);
    const text = await site().locator("body").innerText();
    assert.match(text, new RegExp(`Offer price: ${first.price} per share, \\d+ shares a lot`));
    assert.ok(text.includes(`Book building: ${first.days}`), text);

    // The header's menus open over the frame, a plain item and a nested list alike.
    await choose(page, "Calendar");
    await frame(page, "stk-calendar").waitFor();
    await choose(page, "Quote", "Index");
    await frame(page, "stk-index").waitFor();
    assert.equal(await site().getByTestId("ipo-offering").textContent(), `${first.code} · ${first.name}`, "the frame stays where it was");
    for (const id of ["stk-index", "stk-calendar"]) {
      await frame(page, id).getByRole("button", { name: "Close", exact: true }).click();
      await frame(page, id).waitFor({ state: "detached" });
    }
  }),
);

test(
  "a token the broker turns down: the frame waits on the site's notice, then reopens at that page with the renewed token",
  flow(async () => {
    assert.ok(listed.length >= 2, "the first flow listed the offerings");
    await site().getByRole("link", { name: "All offerings", exact: true }).click();
    await site().locator('[data-testid="ipo-offerings"]').waitFor();
    const opened = Number(await widget().getByTestId("ipo").getAttribute("data-generation"));

    const before = await invoke(panel, "get_user_access_token");
    const app = await invoke(panel, "get_app_access_token");
    await page.bringToFront();
    assert.equal(before.ok && app.ok, true);
    const expired = await brokerCall("POST", "/sandbox/user-token/expire", { app: app.value, user: before.value });
    assert.equal(expired.status, 200, JSON.stringify(expired.body));

    // The next page of the site finds the token stale and tells the widget which page it was.
    const second = listed[1];
    await site().getByRole("link", { name: second.code, exact: true }).click();
    await site().getByTestId("ipo-token-expired").waitFor();
    const lastPage = `e-ipo/offering?code=${second.code}`;
    for (const until = Date.now() + scaled(10000); Date.now() < until && !heard.some((m) => m?.instruksi === "token_expire"); ) {
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(heard.filter((m) => m?.instruksi === "token_expire"), [{ instruksi: "token_expire", lastPage }]);

    // The core renews the session; its new token reaches the page, and the frame opens at that page.
    const renewed = await invoke(panel, "revalidate_session_tokens");
    await page.bringToFront();
    assert.equal(renewed.ok, true, JSON.stringify(renewed.value));
    await site().getByTestId("ipo-offering").waitFor();
    assert.equal(await site().getByTestId("ipo-offering").textContent(), `${second.code} · ${second.name}`);
    assert.equal(Number(await widget().getByTestId("ipo").getAttribute("data-generation")), opened + 1, "opened once more");
    const address = await widget().locator('iframe[title="e-IPO"]').getAttribute("src");
    assert.equal(new URL(address).pathname + new URL(address).search, `/${lastPage}`);
    const now = await invoke(panel, "get_user_access_token");
    await page.bringToFront();
    assert.notEqual(now.value, before.value, "the frame's page came with the renewed token");
    assert.equal(heard.filter((m) => m?.instruksi === "token_expire").length, 1, "and the site asked no more");
  }),
);

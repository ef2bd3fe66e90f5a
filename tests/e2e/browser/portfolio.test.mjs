// Signed in as demo against the sandbox broker with its market: after a buy of the account fills,
// the Portfolio widget lists the new position with its gain or loss at the market's price and the
// cash it shows follows "RefreshCashPos"; a market sell of two positions from the widget reaches the
// brokerage as one sell of each. The notification list shows the broker's notices as their text: the
// markup of a notice (a script, an image with a handler) is neither run nor loaded. An online withdrawal asks for the PIN, lowers the ledger's cash and shows in the RDN
// history; a monthly statement lands in the Downloads folder as a PDF.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { downloadMonthlyStatement, withdrawalInHistory } from "./account_flows.mjs";
import { brokerCall, choose, emit, invoke, launchBrowser, openPage, scaled, signInToStock, startSandbox, thousands, typePin, withSandbox } from "./support.mjs";

const ACCOUNT = "0010001T";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});


async function waitForFill(tokens, id) {
  let status = "";
  for (const until = Date.now() + scaled(30000); Date.now() < until && status !== "M"; ) {
    await new Promise((r) => setTimeout(r, 500));
    const list = await brokerCall("GET", `/kp-order-stock/v3/list/${ACCOUNT}`, tokens);
    status = list.body.data.find((o) => o.orderID === id)?.status ?? "";
  }
  assert.equal(status, "M", "the market filled the order");
}

test("a filled buy shows in the portfolio with its live gain or loss, the cash follows, and a market sell of two positions reaches the broker", async (t) => {
  const servers = await startSandbox({ market: true });
  if (servers.missing) {
    t.skip(`no sandbox broker at ${servers.missing}`);
    return;
  }
  const context = await browser.newContext();
  try {
    const shell = await context.newPage();
    shell.setDefaultTimeout(scaled(30000));
    await signInToStock(shell);
    await shell.locator('[data-testid="lock-button"]').click();
    const form = await typePin(shell);
    await form.waitFor({ state: "detached" });

    const panel = await openPage(context);
    const tokens = {
      app: (await invoke(panel, "get_app_access_token")).value,
      user: (await invoke(panel, "get_user_access_token")).value,
    };

    await shell.locator('[data-testid="layout-header"]').getByRole("button", { name: "Account", exact: true }).first().click();
    await shell.locator('[data-testid="layout-header"] [role="menu"]').last().getByRole("menuitem", { name: "Portfolio", exact: true }).first().click();
    const widget = shell.locator('[data-testid="portfolio-widget"]');
    await widget.waitFor();
    await widget.getByText("No Portfolio List").waitFor();
    const cashBefore = (await brokerCall("GET", `/kp-account-portfolio/v3/accCashPos/${ACCOUNT}`, tokens)).body.accCashPosInfo[0];
    await shell.waitForFunction((want) => document.querySelector('[data-testid="cash-balance"]')?.textContent === want, thousands(cashBefore.cashBalance));

    // A buy above the market's price rests, then fills at the market's next trade of the stock.
    const order = { buySell: "B", clOrderRef: "E2E-PF", clientCode: ACCOUNT, insvtType: "I", ordPrice: 4000, ordQty: 200,
      orderPeriod: 0, slPrice: 0, stockCode: "TLKM", stopLimit: "0", timeInForce: "0" };
    const placed = await brokerCall("POST", "/kp-order-stock/v3/", tokens, order);
    assert.equal(placed.status, 200, JSON.stringify(placed.body));
    // A second holding to sell beside it, bought the same way within the day's band of its price.
    const second = await brokerCall("POST", "/kp-order-stock/v3/", tokens, { ...order, clOrderRef: "E2E-PF2", stockCode: "BBRI", ordPrice: 4900, ordQty: 100 });
    assert.equal(second.status, 200, JSON.stringify(second.body));
    await waitForFill(tokens, placed.body.data.orderID);
    await waitForFill(tokens, second.body.data.orderID);

    // The order views say the positions and the cash changed; the layout reloads both.
    await emit(panel, "RefreshStockPos");
    await emit(panel, "RefreshCashPos");
    const row = widget.locator('tr[data-row-index]').filter({ hasText: "TLKM" });
    await row.waitFor();
    const cells = await row.locator("td").allTextContents();
    assert.equal(cells[2], "2", `two lots: ${cells}`);
    const position = (await brokerCall("GET", `/kp-account-portfolio/v2/accStockPos/${ACCOUNT}`, tokens)).body.accstockpos.find((p) => p.stockcode === "TLKM");
    assert.equal(position.stockonhand, 200);
    const filled = (await brokerCall("GET", `/kp-account-portfolio/v3/accCashPos/${ACCOUNT}`, tokens)).body.accCashPosInfo[0];
    assert.notEqual(filled.cashBalance, cashBefore.cashBalance);
    await shell.waitForFunction((want) => document.querySelector('[data-testid="cash-balance"]')?.textContent === want, thousands(filled.cashBalance));

    // The gain or loss follows the market's last price: what the widget shows is the price it shows
    // less the average price, over the shares.
    await shell.waitForFunction(() => {
      const r = [...document.querySelectorAll('[data-testid="portfolio-widget"] tr[data-row-index]')].find((e) => e.textContent.includes("TLKM"));
      if (!r) return false;
      const td = r.querySelectorAll("td");
      const last = Number(td[4].textContent.replace(/\./g, ""));
      const gl = Number(td[6].textContent.replace(/\./g, "").replace("+", ""));
      return last > 0 && gl === Math.round(200 * last - 200 * 4000) || (last === 4000 && gl === 0);
    });

    // A market sell of both positions from the widget: the confirmation names both, each is sold
    // whole, and the widget reports each stock's answer.
    await widget.locator('tr[data-row-index]').filter({ hasText: "BBRI" }).waitFor();
    await widget.getByRole("switch", { name: "Market order sell" }).check();
    await widget.getByRole("checkbox", { name: "Select TLKM" }).check();
    await widget.getByRole("checkbox", { name: "Select BBRI" }).check();
    await widget.getByRole("button", { name: "Market Order Sell" }).click();
    const confirmation = shell.getByRole("dialog", { name: "Sell Order Confirmation" });
    await confirmation.waitFor();
    const codeRow = (await confirmation.locator("tr").filter({ hasText: "Code" }).first().textContent()) ?? "";
    assert.equal(codeRow.replace(/^Code/, ""), "BBRI, TLKM", `the confirmation names both: ${await confirmation.textContent()}`);
    await confirmation.getByRole("button", { name: "CONFIRM SELL" }).click();
    const notice = widget.getByRole("status").filter({ hasText: "We're processing your orders." });
    await notice.waitFor();
    const noticeText = await notice.textContent();
    assert.match(noticeText, /BBRI: /);
    assert.match(noticeText, /TLKM: /);
    const sells = (list) => list.filter((o) => o.buySell === "S");
    let orders = [];
    for (const until = Date.now() + scaled(10000); Date.now() < until && sells(orders).length < 2; ) {
      await shell.waitForTimeout(250);
      orders = (await brokerCall("GET", `/kp-order-stock/v3/list/${ACCOUNT}`, tokens)).body.data;
    }
    assert.deepEqual(
      sells(orders).map((o) => [o.stockCode, o.ordQty]).sort(),
      [["BBRI", 100], ["TLKM", 200]],
      JSON.stringify(orders),
    );
  } finally {
    await context.close();
    await servers.stop();
  }
});


test("a withdrawal asks for the PIN, lowers the cash and shows in the RDN history; a monthly statement lands in Downloads", async (t) => {
  await withSandbox(t, browser, {}, async (shell, context) => {
    await signInToStock(shell);
    const panel = await openPage(context);
    const tokens = {
      app: (await invoke(panel, "get_app_access_token")).value,
      user: (await invoke(panel, "get_user_access_token")).value,
    };
    const ledgerCash = async () => (await brokerCall("GET", `/kp-account-portfolio/v3/accCashPos/${ACCOUNT}`, tokens)).body.accCashPosInfo[0];
    const before = await ledgerCash();

    await choose(shell, "Settings", "Online Cash Withdrawal");
    const form = shell.locator('[data-testid="online-cash-withdrawal"]');
    await shell.waitForFunction((want) => document.querySelector('[data-testid="available-cash"]')?.textContent === want, thousands(before.cashAvailForWithdraw));
    await form.getByLabel("Withdrawal Amount").fill("150000");
    await form.getByRole("button", { name: "Withdraw", exact: true }).click();
    const pin = shell.locator('[data-testid="pin-form"]');
    await pin.waitFor();
    await shell.keyboard.type("123456");
    await form.getByRole("status").filter({ hasText: "Withdrawal request received" }).waitFor();
    const after = await ledgerCash();
    assert.equal(after.cashAvailForWithdraw, before.cashAvailForWithdraw - 150000);
    await shell.waitForFunction((want) => document.querySelector('[data-testid="available-cash"]')?.textContent === want, thousands(after.cashAvailForWithdraw));

    // Today's withdrawal is in the fund account's history of the exchange's day.
    await withdrawalInHistory(shell, "150.000");

    // A monthly statement of this month, once the PIN is entered, into the user's Downloads folder
    // (the runner's fresh home has none until the first file is saved).
    await shell.locator('[data-testid="lock-button"]').click();
    const lock = await typePin(shell);
    await lock.waitFor({ state: "detached" });
    const file = await downloadMonthlyStatement(shell, ACCOUNT);
    const pdf = readFileSync(file);
    assert.equal(pdf.subarray(0, 5).toString("latin1"), "%PDF-");
    assert.match(pdf.subarray(-32).toString("latin1"), /%%EOF\s*$/);
  });
});

test("the notification list shows the broker's notices as text, running and loading none of their markup", async (t) => {
  await withSandbox(t, browser, {}, async (shell, context) => {
    const dialogs = [];
    shell.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const remote = [];
    await context.route("**/sandbox.invalid/**", (route) => {
      remote.push(route.request().url());
      return route.abort();
    });
    await signInToStock(shell);
    await shell.locator('[data-testid="notification-bell"]').click();
    const list = shell.locator('[data-testid="notification-list"]');
    const notice = list.locator(".kp-notification-item").filter({ hasText: "Pemeliharaan sistem" });
    await notice.waitFor();
    assert.equal((await notice.textContent()).trim(), "Pemeliharaan sistem malam ini.");
    const welcome = list.locator(".kp-notification-item").filter({ hasText: "Selamat datang" });
    assert.equal((await welcome.textContent()).trim(), "Selamat datang di Kovra Plus. Akun Anda sudah aktif.");
    // None of the markup became elements of the page.
    assert.equal(await list.locator("script, img, a, iframe, [onerror]").count(), 0);
    // Give a handler that slipped through the time to fire before saying none did.
    await shell.waitForTimeout(scaled(500));
    assert.deepEqual(dialogs, []);
    assert.deepEqual(remote, []);
  });
});

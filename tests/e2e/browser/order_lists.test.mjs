// Signed in as demo against the sandbox broker with its market: resting orders placed through the
// core show in the Order List page by page; one is amended from the Amend Order widget opened on it,
// another from the widget's own list of active orders; two are withdrawn at once from the Withdraw
// Order widget; an order that fills shows matched and its trade stands in today's Trade List; and
// "RefreshOrderList" reloads an open list.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { emit, invoke, launchBrowser, openPage, scaled, signInToStock, toastMark, toastShown, typePin, withSandbox } from "./support.mjs";

const ACCOUNT = "0010001T";
// Far below the simulated market's TLKM price: these rest.
const RESTING = 1000;
const FILLERS = 20;
const GATEWAY_PORT = Number(process.env.KOVRAPLUS_SANDBOX_GATEWAY_PORT || 8443);
const build = dirname(process.env.KOVRAPLUS_BINARY || new URL("../../../build/kovraplus", import.meta.url).pathname);

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

const header = (p) => p.locator('[data-testid="layout-header"]');
const frame = (p, id) => p.locator(`[data-screen="StockScreen"] [data-testid="widget-${id}"]`);

async function choose(p, label) {
  await header(p).getByRole("button", { name: "Order", exact: true }).first().click();
  await header(p).locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

const order = (ref, price) => ({ buySell: "B", clOrderRef: ref, clientCode: ACCOUNT, insvtType: "I", ordPrice: price, ordQty: 100,
  orderPeriod: 0, slPrice: 0, stockCode: "TLKM", stopLimit: "0", timeInForce: "0" });

// An order placed at the sandbox broker directly, with the session's tokens: the orders that only fill pages.
function placeAtBroker(tokens, ref, price) {
  const roots = readFileSync(join(build, "deploy", "sandbox", "bundle.pem"));
  return new Promise((resolve, reject) => {
    const headers = { authorization: `Bearer ${tokens.app}`, accessToken: tokens.user, "content-type": "application/json" };
    const req = request({ host: "127.0.0.1", port: GATEWAY_PORT, method: "POST", path: "/kp-order-stock/v3/", headers, ca: roots }, (res) => {
      res.resume();
      res.on("end", () => (res.statusCode === 200 ? resolve() : reject(new Error(`placing ${ref}: ${res.statusCode}`))));
    });
    req.on("error", reject);
    req.end(JSON.stringify(order(ref, price)));
  });
}

async function place(panel, ref, price) {
  const answer = await invoke(panel, "post_buy_sell_order", { requestBody: JSON.stringify(order(ref, price)) });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  assert.equal(answer.value.status, 0, JSON.stringify(answer.value));
  return answer.value.data.orderID;
}

/** The day's orders of the account as the broker lists them, by id. */
async function brokerOrders(panel) {
  const answer = await invoke(panel, "get_order_list_stock", { clientCode: ACCOUNT });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  return new Map(answer.value.releaseDirectInfo.map((o) => [o.ordId, o]));
}

/** The order ids the table of `testId` inside the frame shows. */
const shownIds = (f, testId) =>
  f.locator(`[data-testid="${testId}"] input[type="checkbox"][aria-label^="Select SB-"]`).evaluateAll((boxes) =>
    boxes.map((b) => b.getAttribute("aria-label").slice("Select ".length)),
  );

async function unlock(shell) {
  await shell.locator('[data-testid="lock-button"]').click();
  const form = await typePin(shell);
  await form.waitFor({ state: "detached" });
}

test("orders rest, page, amend, withdraw two at once, fill into the trade list and reload on RefreshOrderList", async (t) => {
  await withSandbox(t, browser, { market: true }, async (shell, context) => {
    await signInToStock(shell);
    await unlock(shell);
    const panel = await openPage(context);

    // The three placed last stand on the first page, which holds the latest orders.
    const tokens = { app: (await invoke(panel, "get_app_access_token")).value, user: (await invoke(panel, "get_user_access_token")).value };
    for (let i = 0; i < FILLERS; i++) await placeAtBroker(tokens, `E2E-F${i}`, RESTING - 10 - i * 5);
    const [first, second, third] = [await place(panel, "E2E-A", RESTING), await place(panel, "E2E-B", RESTING + 5), await place(panel, "E2E-C", RESTING + 10)];
    const total = 3 + FILLERS;

    // The Basic tab fills its view with the first page; scrolling to the bottom brings the rest.
    await choose(shell, "Order List");
    const list = frame(shell, "stk-order-list");
    await list.waitFor();
    await shell.waitForFunction(
      () => document.querySelectorAll('[data-testid="basic-orders"] input[aria-label^="Select SB-"]').length === 20,
    );
    await list.locator('[data-testid="basic-orders"] .kp-table-container').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await shell.waitForFunction(
      (n) => document.querySelectorAll('[data-testid="basic-orders"] input[aria-label^="Select SB-"]').length === n,
      total,
    );
    const basic = await shownIds(list, "basic-orders");
    for (const id of [first, second, third]) assert.ok(basic.includes(id), `${id} in the Basic tab`);
    assert.match(await list.getByTestId("order-totals").textContent(), new RegExp(`^Total Order Open = ${total} Order\\(s\\)`));
    // None of today's orders stands in the history of earlier days.
    await list.getByRole("tab", { name: "History", exact: true }).click();
    await list.getByTestId(`stk-order-list-history`).waitFor();
    assert.equal(await list.getByTestId("stk-order-list-history").getByText(first).count(), 0);
    await list.getByRole("tab", { name: "Basic", exact: true }).click();
    await list.getByRole("button", { name: `Amend ${first}`, exact: true }).waitFor();

    // Amend the first from its row: the Amend Order widget opens on it; a new price is confirmed and sent.
    await list.getByRole("button", { name: `Amend ${first}`, exact: true }).click();
    const amend = frame(shell, "stk-amend-order");
    await amend.waitFor();
    const price = amend.getByLabel("Price", { exact: true });
    await shell.waitForFunction(() => document.querySelector('[data-testid="amend-order"] input[name="price"]')?.value === "1.000");
    // The order's book stands beside the form.
    await shell.waitForFunction(() => document.querySelector('[data-testid="amend-book"] [data-testid="order-form-book-header"] b')?.textContent === "TLKM");
    await price.fill("990");
    await amend.getByRole("button", { name: "Submit Amend" }).click();
    await amend.getByTestId("amend-confirmation").waitFor();
    await amend.getByRole("button", { name: "Amend", exact: true }).click();
    // The amend reloads the list, where the amended order may stand anywhere: the table draws only
    // the rows near its view, so each poll looks at the rows drawn and then moves on, to the end
    // first (the next pages come in there, as a user scrolling finds them) and then down the list
    // a view at a time.
    await shell.waitForFunction(
      (id) => {
        const drawn = [...document.querySelectorAll('[data-testid="basic-orders"] tr')];
        if (drawn.some((tr) => tr.textContent.includes(id) && tr.textContent.includes("990"))) return true;
        const table = document.querySelector('[data-testid="basic-orders"] .kp-table-container');
        if (table) {
          const views = Math.max(1, Math.ceil(table.scrollHeight / Math.max(1, table.clientHeight)));
          const step = (window.kpLookStep = ((window.kpLookStep ?? -1) + 1) % (views + 1));
          table.scrollTop = step === 0 ? table.scrollHeight : (step - 1) * table.clientHeight;
          // At the end already the box moves no more: the scroll is reported anyway.
          table.dispatchEvent(new Event("scroll"));
        }
        return false;
      },
      first,
      { polling: 500 },
    ).catch(async (e) => {
      // What the broker and the page held when the row did not show.
      const order = (await brokerOrders(panel)).get(first);
      const toasts = await shell.evaluate(() => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).join(" | "));
      const rows = await shell.evaluate(() => [...document.querySelectorAll('[data-testid="basic-orders"] tr')].map((tr) => tr.textContent).join("\n"));
      throw new Error(`${e.message}; the broker's order ${JSON.stringify(order)}; toasts: ${toasts}; rows:\n${rows}`);
    });
    const amended = (await brokerOrders(panel)).get(first);
    assert.equal(amended.ordPrice, 990);
    assert.equal(amended.ordQty, 100);

    // The second, chosen in the widget's own list of active orders by a click on its price and
    // amended there: it alone moves, the first keeps its new price. The list holds the orders as
    // they came in, so the second stands near its end.
    const ownList = amend.getByTestId("amend-orders");
    const chooseSecond = ownList.getByRole("button", { name: `Choose ${second}`, exact: true });
    await shell.waitForFunction(
      (id) => {
        const table = document.querySelector('[data-testid="amend-orders"] .kp-table-container');
        if (document.querySelector(`[data-testid="amend-orders"] [aria-label="Choose ${id}"]`)) return true;
        if (table) {
          table.scrollTop = table.scrollHeight;
          table.dispatchEvent(new Event("scroll"));
        }
        return false;
      },
      second,
      { polling: 200 },
    );
    await chooseSecond.locator("xpath=ancestor::tr").locator(".kp-amend-pick").nth(3).click();
    await shell.waitForFunction(() => document.querySelector('[data-testid="amend-order"] input[name="price"]')?.value === "1.005");
    assert.equal(await chooseSecond.isDisabled(), true, "the chosen order's Amend button is off");
    await price.fill("995");
    await amend.getByRole("button", { name: "Submit Amend" }).click();
    await amend.getByTestId("amend-confirmation").waitFor();
    await amend.getByRole("button", { name: "Amend", exact: true }).click();
    await amend.getByTestId("amend-confirmation").waitFor({ state: "detached" });
    let moved = (await brokerOrders(panel)).get(second);
    for (const until = Date.now() + scaled(10000); Date.now() < until && moved.ordPrice !== 995; ) {
      await shell.waitForTimeout(100);
      moved = (await brokerOrders(panel)).get(second);
    }
    assert.equal(moved.ordPrice, 995, "the order chosen in the widget's list");
    assert.equal((await brokerOrders(panel)).get(first).ordPrice, 990, "the first stays where it was amended to");

    // Withdraw the second and the third in one go from the Withdraw Order widget.
    await choose(shell, "Withdraw Order");
    const withdraw = frame(shell, "stk-withdraw-order");
    await withdraw.waitFor();
    // A code clicked in the list shows that stock's book over the tabs.
    await withdraw.getByTestId("withdraw-basic").getByRole("button", { name: "TLKM", exact: true }).first().click();
    await shell.waitForFunction(() => document.querySelector('[data-testid="withdraw-book"] [data-testid="order-form-book-header"] b')?.textContent === "TLKM");
    await withdraw.getByRole("checkbox", { name: `Select ${second}`, exact: true }).check();
    await withdraw.getByRole("checkbox", { name: `Select ${third}`, exact: true }).check();
    await withdraw.getByRole("button", { name: "Submit Withdraw" }).click();
    const withdrawSent = await toastMark(shell);
    await withdraw.getByRole("button", { name: "Withdraw", exact: true }).click();
    await toastShown(shell, "Cool, your order is being processed!", withdrawSent);
    let orders = await brokerOrders(panel);
    assert.equal(orders.get(second).ostatus, "C");
    assert.equal(orders.get(third).ostatus, "C");
    assert.equal([...orders.values()].filter((o) => o.ostatus === "C").length, 2, "exactly the two chosen orders");
    assert.equal(orders.get(first).ostatus, "O");

    // An order above the market fills at the market's next trade; the list reloads on
    // "RefreshOrderList" and shows it matched, and its trade stands in today's Trade List.
    const filled = await place(panel, "E2E-FILL", 9000);
    orders = await brokerOrders(panel);
    for (const until = Date.now() + scaled(30000); Date.now() < until && orders.get(filled).ostatus !== "M"; ) {
      await shell.waitForTimeout(100);
      orders = await brokerOrders(panel);
    }
    assert.equal(orders.get(filled).ostatus, "M", "the market filled the order");
    // The latest order stands at the top, among the rows the table draws there.
    await list.locator('[data-testid="basic-orders"] .kp-table-container').evaluate((el) => {
      el.scrollTop = 0;
      el.dispatchEvent(new Event("scroll"));
    });
    await emit(panel, "RefreshOrderList");
    await shell.waitForFunction(
      (id) =>
        [...document.querySelectorAll('[data-testid="basic-orders"] tr')].some((tr) => tr.textContent.includes(id) && tr.textContent.includes("Matched")),
      filled,
    );
    await choose(shell, "Trade List");
    const trades = frame(shell, "stk-trade-list");
    await trades.waitFor();
    await shell.waitForFunction(() => [...document.querySelectorAll('[data-testid="trade-list"] tr')].filter((tr) => tr.textContent.includes("TLKM")).length >= 1);
    assert.ok((await trades.getByTestId("trade-list").textContent()).includes("9.000"), "the trade at its price");
    // One fill, one row: today's trades come from the day's orders alone.
    const tradeRows = await shell.evaluate(() => [...document.querySelectorAll('[data-testid="trade-list"] tr')].filter((tr) => tr.textContent.includes("TLKM")).length);
    assert.equal(tradeRows, 1, "the day's trade once");
  });
});

/** The account's open orders of TLKM as the broker lists them. */
async function openTlkm(panel) {
  const answer = await invoke(panel, "get_fast_order_list", { clientCode: ACCOUNT, stockCode: "TLKM" });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  return answer.value.releaseDirectInfo.filter((o) => o.ostatus === "O");
}

test("the ladder of the searched stock centres on its last price, switches its queues, places a confirmed order with a click, amends it by a drag, withdraws it by a drop outside, and opens its side panel", async (t) => {
  await withSandbox(t, browser, { market: true }, async (shell, context) => {
    await signInToStock(shell);
    await unlock(shell);
    const panel = await openPage(context);

    await choose(shell, "Fast Order");
    const fast = frame(shell, "stk-fast-order");
    await fast.waitFor();
    // The header's search chooses the stock: the ladder stands with the offers above the bids, the
    // boundary between them in the middle of its view.
    const search = fast.getByTestId("fast-header").locator('input[role="combobox"]');
    await search.fill("TLKM");
    await search.press("Enter");
    await shell.waitForFunction(() => document.querySelectorAll('[data-testid="fast-ladder"] [data-ladder-price]').length > 10);
    const kinds = await fast.locator("[data-ladder-kind]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-ladder-kind")));
    const firstBid = kinds.findIndex((k) => k === "bid");
    assert.ok(kinds.indexOf("offer") === 0 && firstBid > 0 && kinds.slice(firstBid).every((k) => k === "bid"), `offers, then bids: ${kinds.join(" ")}`);
    // The day candle stands beside the day's range.
    await fast.locator("[data-candle]").first().waitFor();
    // Scrolled away from the boundary, the marker shows the last price; a click brings the boundary back.
    await fast.getByTestId("fast-last-marker").waitFor({ state: "detached" });
    await fast.getByTestId("fast-ladder").evaluate((el) => (el.scrollTop = 0));
    const marker = fast.getByTestId("fast-last-marker");
    await marker.waitFor();
    assert.match(await marker.textContent(), /^Last Price [\d.]+ ↓$/);
    await marker.click();
    await marker.waitFor({ state: "detached" });
    // The middle columns switch between lot changes and queues, both at once.
    await fast.getByRole("button", { name: "Show queues" }).first().click();
    assert.equal(await fast.getByRole("button", { name: "Show lot changes" }).count(), 2);
    // The two lowest prices, far below the market: orders there rest.
    const [low, next] = await fast
      .locator("[data-ladder-price]")
      .evaluateAll((rows) => rows.map((r) => Number(r.getAttribute("data-ladder-price"))).sort((a, b) => a - b).slice(0, 2));

    // A preset lot fills the Order Lot; the click asks first, and the order rests at its price.
    await fast.getByRole("button", { name: "Edit Custom Order Lot" }).click();
    await fast.getByLabel("Custom Order Lot 1", { exact: true }).fill("2");
    await fast.getByRole("button", { name: "Edit Custom Order Lot" }).click();
    await fast.getByLabel("Custom Order Lot 1", { exact: true }).click();
    assert.equal(await fast.getByLabel("Order Lot", { exact: true }).inputValue(), "2");
    await fast.getByRole("button", { name: `Buy at ${low}`, exact: true }).click();
    const confirmation = fast.getByTestId("fast-order-confirmation");
    await confirmation.waitFor();
    assert.match(await confirmation.textContent(), /Lot2/);
    await confirmation.getByRole("button", { name: "CONFIRM BUY" }).click();
    await fast.getByTestId(`own-B-${low}`).waitFor();
    assert.equal((await fast.getByTestId(`own-B-${low}`).textContent()).trim(), "1 (2)");
    let open = await openTlkm(panel);
    assert.equal(open.length, 1);
    assert.equal(open[0].ordPrice, low);
    assert.equal(open[0].ordQty, 200);
    // The bottom tab lists it.
    await shell.waitForFunction(() => [...document.querySelectorAll('[data-testid="fast-bottom"] tr')].some((tr) => tr.textContent.includes("TLKM")));

    // Dragged to the next price: one amend to that price.
    await fast.getByTestId(`own-B-${low}`).hover();
    await shell.mouse.down();
    await fast.locator(`[data-ladder-price="${next}"]`).hover();
    await shell.mouse.up();
    await fast.getByTestId(`own-B-${next}`).waitFor();
    open = await openTlkm(panel);
    assert.equal(open.length, 1, "the amended order alone stands open");
    assert.equal(open[0].ordPrice, next);

    // Dropped outside the ladder: the withdraw-at-price dialog, then one withdrawal.
    await fast.getByTestId(`own-B-${next}`).hover();
    await shell.mouse.down();
    await fast.getByTestId("fast-header").hover();
    await shell.mouse.up();
    const dialog = fast.getByTestId("fast-withdraw-confirmation");
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Withdraw", exact: true }).click();
    await fast.getByTestId(`own-B-${next}`).waitFor({ state: "detached" });
    assert.equal((await openTlkm(panel)).length, 0);

    // The side panel: the widget widens to 944 and shows the stock's figures and trade done.
    await fast.getByRole("button", { name: "Show the side panel" }).click();
    await fast.getByTestId("fast-side-panel").waitFor();
    await fast.getByTestId("fast-trade-done").waitFor();
    assert.equal(Math.round((await fast.boundingBox()).width), 944);
    if (process.env.KOVRAPLUS_SCREENSHOTS) {
      for (const size of [{ width: 940, height: 690 }, { width: 1920, height: 1080 }]) {
        await shell.setViewportSize(size);
        await shell.screenshot({ path: join(process.env.KOVRAPLUS_SCREENSHOTS, `fast_order-${size.width}.png`) });
      }
    }
  });
});

test("an order that rests and then fills as the market crosses it shows Matched in the open Order List, with nothing pressed", async (t) => {
  await withSandbox(t, browser, { market: true }, async (shell, context) => {
    await signInToStock(shell);
    await unlock(shell);
    const panel = await openPage(context);
    await choose(shell, "Order List");
    const list = frame(shell, "stk-order-list");
    await list.getByTestId("basic-orders").waitFor();
    const row = (id, text) =>
      shell.waitForFunction(
        ([id, text]) => [...document.querySelectorAll('[data-testid="basic-orders"] tr')].some((tr) => tr.textContent.includes(id) && tr.textContent.includes(text)),
        [id, text],
      );

    // Placed through the core, not the page's form: no page event tells the list, the account's
    // trade stream does. Far below the market, it rests.
    const id = await place(panel, "E2E-REST", RESTING);
    await row(id, "Open");

    // Moved above the market, again around the page: the market's next trade crosses it.
    const amend = { clientCode: ACCOUNT, orderID: id, newCliOrderRef: "E2E-REST-2", newOrdPeriod: 0, newPrice: 9000, newQty: 100, newTimeInForce: "0", oldCliOrderRef: "E2E-REST", parent: false };
    const amended = await invoke(panel, "post_amend_order", { requestBody: JSON.stringify(amend) });
    assert.ok(amended.ok && amended.value.status === 0, JSON.stringify(amended.value));
    let orders = await brokerOrders(panel);
    for (let i = 0; i < 300 && orders.get(id)?.ostatus !== "M"; i++) {
      await shell.waitForTimeout(100);
      orders = await brokerOrders(panel);
    }
    assert.equal(orders.get(id)?.ostatus, "M", "the market filled the order");
    // On the streams alone: nothing else reads the list again. The list follows within 2 s on an
    // idle machine; the bound leaves room for a loaded one, where a missed stream still fails it.
    await shell.waitForFunction(
      (id) => [...document.querySelectorAll('[data-testid="basic-orders"] tr')].some((tr) => tr.textContent.includes(id) && tr.textContent.includes("Matched")),
      id,
      { timeout: scaled(10000) },
    );
  });
});

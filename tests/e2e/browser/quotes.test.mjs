// The order book in Chromium, against the real core and the sandbox broker running its seeded
// market: it follows its stream and a clicked price opens the order form with it; a suspended stock
// carries its badge; the book's latest trades follow the market. The running trade and the top 50
// are in quotes_live.test.mjs (each file signs in once and must end within the runner's bound).
// The file signs in once; every case starts from an empty canvas.
//
// Started by ./run; quote_flows.mjs holds what the quote flows share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { changed, fromQuoteMenu, frames, page, pickStock, signedInWithMarket, texts } from "./quote_flows.mjs";

signedInWithMarket();

/** Opens an order book from the Quote menu and shows a stock in it. */
async function openBookOf(code) {
  await fromQuoteMenu("Order Book");
  const book = frames("stk-order-book");
  await book.waitFor();
  await showIn(book, code);
  return book;
}

async function showIn(book, code) {
  await pickStock(book, code);
  await book.locator(`[data-testid="order-book"][data-stock="${code}"]`).waitFor();
}

test("the order book of a stock follows its stream, and a clicked bid opens the buy form with its price", async () => {
  const book = await openBookOf("BBCA");
  await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="ob-bid-price"]')].some((c) => /\d/.test(c.textContent ?? "")));
  const bids = await texts(book, "ob-bid-price");
  const offers = await texts(book, "ob-offer-price");
  // Bids stand below offers, best first on each side.
  const n = (t) => Number(t.replace(/\./g, ""));
  const shownBids = bids.filter((t) => /\d/.test(t)).map(n);
  const shownOffers = offers.filter((t) => /\d/.test(t)).map(n);
  assert.ok(shownBids.length > 0 && shownOffers.length > 0, `bids ${bids}, offers ${offers}`);
  assert.ok(shownBids[0] < shownOffers[0], `best bid ${shownBids[0]} below best offer ${shownOffers[0]}`);
  assert.deepEqual(shownBids, [...shownBids].sort((a, b) => b - a));
  assert.deepEqual(shownOffers, [...shownOffers].sort((a, b) => a - b));

  // The stream moves the lots of both sides.
  const lots = async () => [...(await texts(book, "ob-bid-lot")), "|", ...(await texts(book, "ob-offer-lot"))];
  await changed(lots, await lots(), "the book's lots");

  // Watch the widget list the page shares between windows for the form the click opens.
  await page.evaluate(() => {
    window.__openedForms = [];
    const channel = new BroadcastChannel("kovraplus-store:widget-store");
    channel.onmessage = (e) => {
      for (const r of e.data?.state?.widgetData ?? []) if (r.id === "stk-buy-order") window.__openedForms.push(r.item_data);
    };
  });
  const bestBid = book.locator('[data-testid="ob-bid-price"]').first();
  const price = n(await bestBid.textContent());
  await bestBid.click();
  await frames("stk-buy-order").first().waitFor();
  const form = await page.waitForFunction(() => window.__openedForms.at(-1));
  const data = await form.jsonValue();
  assert.equal(data.stockCode, "BBCA");
  // The stream may have moved the level between reading and clicking; the form gets a bid price.
  assert.equal(typeof data.ordPrice, "number");
  assert.ok(Math.abs(data.ordPrice - price) <= price * 0.05, `ordered at ${data.ordPrice}, clicked ${price}`);
  assert.equal(await frames("stk-buy-order").first().locator(".kp-widget-title").first().textContent().then((t) => t.includes("Buy Order")), true);
});

test("a suspended stock carries its badge in its order book", async () => {
  const book = await openBookOf("WSKT");
  await book.locator('.kp-ob-header [aria-label="Suspended"]').waitFor();
  await showIn(book, "BBCA");
  assert.equal(await book.locator('.kp-ob-header [aria-label="Suspended"]').count(), 0);

  // The header's latest trades of the stock: its history, then the market's trades as they come.
  await book.getByRole("button", { name: "Trade Done" }).click();
  const done = page.locator('table[aria-label="Trade Done"] tbody td');
  await page.waitForFunction(() => [...document.querySelectorAll('table[aria-label="Trade Done"] tbody td')].some((c) => /\d/.test(c.textContent ?? "")));
  await changed(() => done.allTextContents(), await done.allTextContents(), "the latest trades");
});

test("the order book's Trade Done tab lists the lots bought and sold at each price, and its Trade Book tab draws the day", async () => {
  const book = await openBookOf("BBCA");

  await book.getByRole("tab", { name: "Trade Done", exact: true }).click();
  await book.locator('[data-testid="trade-done-side-row"]').first().waitFor();
  const prices = (await book.locator('[data-testid="trade-done-side-row"] td:first-child').allTextContents()).map((t) => Number(t.replace(/\./g, "")));
  assert.ok(prices.length > 0);
  assert.deepEqual(prices, [...prices].sort((a, b) => b - a), "highest price first");
  // Lots, then values: the totals grow by the price.
  const totals = () => book.locator('[data-testid="trade-done-side-row"] td:last-child').allTextContents();
  const lots = await totals();
  await book.getByRole("button", { name: "Value", exact: true }).click();
  await changed(totals, lots, "the totals by value");
  // Refresh asks again; the market trades on, so the day's rows change.
  const rows = () => texts(book, "trade-done-side-row");
  const before = await rows();
  await changed(async () => {
    await book.getByRole("button", { name: "Refresh" }).click();
    return rows();
  }, before, "the refreshed trade done");

  await book.getByRole("tab", { name: "Trade Book", exact: true }).click();
  await page.waitForFunction(() => Number(document.querySelector('[data-testid="trade-book-chart"]')?.dataset.points) > 0);
  await book.locator('[data-testid="trade-book-chart"] canvas').first().waitFor();
  await book.getByRole("button", { name: "Bar chart" }).click();
  await book.getByText("Net Buy", { exact: true }).waitFor();

  await book.getByRole("tab", { name: "Order Book", exact: true }).click();
  await book.locator('[data-testid="ob-row"]').first().waitFor();
});

// What the order entry's browser flows share: the account and stock they trade, the broker's view
// of the account's orders, a price that rests, and the steps of the buy form.
import assert from "node:assert/strict";

import { invoke, scaled, typePin } from "./support.mjs";

export const ACCOUNT = "0010001T";
export const STOCK = "TLKM";

export const number = (text) => Number(String(text).replace(/\D/g, ""));

/** The account's orders of the day as the broker lists them. */
export async function orders(panel) {
  const answer = await invoke(panel, "get_order_list_stock", { clientCode: ACCOUNT });
  assert.ok(answer.ok, JSON.stringify(answer.value));
  return answer.value.data ?? [];
}

// The price band's tick at a price, from the bands the page keeps.
export async function tickAt(page, price) {
  return page.evaluate((p) => {
    const bands = JSON.parse(localStorage.getItem("fraksi_store") ?? "null")?.state?.fraksi ?? [];
    return bands.find((b) => b.minPrice <= p && p <= b.maxPrice)?.fraction ?? 1;
  }, price);
}

// A buy price that rests for the whole flow: halfway from the lower auto-rejection price up to the
// best bid, on its band's tick. (A few ticks under the bid were crossed on a loaded machine, where
// the market had a minute or two to fall before the order went.)
export async function restingPrice(page, panel) {
  const answer = await invoke(panel, "get_order_book", { stockCode: STOCK, all: false });
  return restingPriceOf(page, answer.value.curMsgInfo[0].obSummary);
}

/** As restingPrice, from the book's summary, with the bands of `page` (a Playwright page or the program's window). */
export async function restingPriceOf(page, summary) {
  assert.ok(summary.arb > 0 && summary.arb < summary.bestBidPrice, JSON.stringify(summary));
  const middle = Math.floor((summary.arb + summary.bestBidPrice) / 2);
  const tick = await tickAt(page, middle);
  return { price: Math.floor(middle / tick) * tick, tick };
}

// The PIN form the opening of an order widget shows, answered with the demo user's PIN; the check of
// the PIN is a round trip to the broker.
export async function enterPin(page) {
  const form = await typePin(page);
  await form.waitFor({ state: "detached", timeout: scaled(60000) });
}

export async function pickStock(scope, code) {
  await scope.locator('input[role="combobox"]').fill(code);
  await scope.locator('[role="option"]').first().waitFor();
  await scope.locator('input[role="combobox"]').press("Enter");
}

// Counts, inside the page, the messages of the account's order and trade streams that reach it over
// the core's socket: the page's subscribe calls answer with the event names the messages come under.
export async function watchAccountStreams(page) {
  await page.addInitScript(() => {
    const send = WebSocket.prototype.send;
    const asked = new Map();
    const names = new Map();
    const seen = (window.__accountStreams = { subscribe_position: 0, subscribe_trade: 0 });
    const watched = new WeakSet();
    const read = (data) => {
      try {
        return JSON.parse(data);
      } catch {
        return null;
      }
    };
    WebSocket.prototype.send = function (data) {
      if (!watched.has(this)) {
        watched.add(this);
        this.addEventListener("message", (e) => {
          const m = typeof e.data === "string" ? read(e.data) : null;
          if (!m) return;
          if (typeof m.id === "number" && asked.has(m.id) && m.ok) names.set(String(m.value), asked.get(m.id));
          for (const item of Array.isArray(m.events) ? m.events : []) if (names.has(String(item[0]))) seen[names.get(String(item[0]))] += 1;
        });
      }
      const m = typeof data === "string" ? read(data) : null;
      if (m && (m.cmd === "subscribe_position" || m.cmd === "subscribe_trade")) asked.set(m.id, m.cmd);
      return send.call(this, data);
    };
  });
}

/** Amends order `id` from the Order List frame `list`, from its price `from` to `to`, and closes the amend form. */
export async function amendFromList(page, list, id, from, to) {
  await list.getByRole("button", { name: `Amend ${id}`, exact: true }).click();
  const amend = page.locator('[data-testid="widget-stk-amend-order"]');
  await amend.waitFor();
  await page.waitForFunction((want) => Number(document.querySelector('[data-testid="amend-order"] input[name="price"]')?.value.replace(/\D/g, "")) === want, from);
  await amend.getByLabel("Price", { exact: true }).fill(String(to));
  await amend.getByRole("button", { name: "Submit Amend" }).click();
  await amend.getByTestId("amend-confirmation").waitFor();
  await amend.getByRole("button", { name: "Amend", exact: true }).click();
  await amend.getByTestId("amend-confirmation").waitFor({ state: "detached" });
  await amend.getByRole("button", { name: "Close", exact: true }).first().click();
  await amend.waitFor({ state: "detached" });
}

// The simulated market as the page sees it: signed in as demo against the sandbox broker that runs
// the market (seeded, its clock pinned open), the page's call module subscribes to a stock's order
// book and last price and to the composite index, and each of them changes.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { invoke, launchBrowser, listen, openPage, scaled, signInToStock, withSandbox } from "./support.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// Runs in the page: the number of distinct values of `key` (of whole payloads when `key` is null)
// in the payloads heard for `name` when it is at least `want`, else 0 (so that waiting for it waits
// for that many).
function distinctAtLeast([name, key, want]) {
  const values = new Set();
  for (const li of document.querySelectorAll("#core-heard li")) {
    const text = li.textContent ?? "";
    if (!text.startsWith(`${name} `)) continue;
    try {
      const payload = JSON.parse(text.slice(name.length + 1));
      if (payload && key === null) values.add(JSON.stringify(payload));
      else if (payload && key in payload) values.add(JSON.stringify(payload[key]));
    } catch {
      // Not this event's JSON.
    }
  }
  return values.size >= want ? values.size : 0;
}

const waitDistinct = (page, event, field, count, timeout) =>
  page.waitForFunction(distinctAtLeast, [event, field, count], { timeout });
const distinct = (page, event, field) => page.evaluate(distinctAtLeast, [event, field, 0]);

test("signed in as demo: a stock's order book and last price and the composite move with the market's ticks", (t) =>
  withSandbox(t, browser, { market: true }, async (shell, context) => {
    await signInToStock(shell);

    const page = await openPage(context);
    const subscribe = async (command, args) => {
      const answer = await invoke(page, command, args);
      assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
      assert.equal(typeof answer.value, "string");
      await listen(page, answer.value);
      return answer.value;
    };
    const book = await subscribe("subscribe_orderbook", { stockCode: "BBCA" });
    const price = await subscribe("subscribe_lastprice", { stockCode: "BBCA" });
    const composite = await subscribe("subscribe_indices", { indexName: "composite" });

    // The first of each may take the subscription's round trip; after it, the next change comes
    // with the following ticks.
    await waitDistinct(page, book, "buyOrderBook", 1, scaled(20000));
    await waitDistinct(page, price, "last", 1, scaled(20000));
    await waitDistinct(page, composite, "last", 1, scaled(20000));
    // A stock's last price is a trade's: a new trade (its time, volume, maybe its price) comes
    // within a few ticks, though its price may be the one before (a loaded machine may take longer).
    const books = await distinct(page, book, "buyOrderBook");
    const trades = await distinct(page, price, null);
    const indices = await distinct(page, composite, "last");
    await waitDistinct(page, book, "buyOrderBook", books + 1, scaled(10000));
    await waitDistinct(page, price, null, trades + 1, scaled(10000));
    await waitDistinct(page, composite, "last", indices + 1, scaled(10000));
  }));

// A limit buy from the Buy Order widget in Chromium, against the real core (loopback transport) and
// the sandbox broker with its seeded market: from the click on "Submit Buy" (the confirmation
// switched off, so the click sends) to the broker's answer on screen, the toast drawn. Each
// placement is cut into the page's work before the call leaves, the call (core, gateway, sandbox
// and back), and the page's work from the answer to the drawn frame; the page's busy time in it
// (Chromium's task and script durations) stands beside the same time at rest. The orders rest far
// below the market, so every call does the same work. After each placement the bench sends the
// same order itself as one bare HTTPS POST to the same route of the sandbox broker (a fresh
// connection each, with the session's tokens, as the core's REST client does), so the load falls on
// both alike, and prints the median ratio of the page's round trip (page -> core -> sandbox ->
// answer on the page's socket) to that bare request (goal <= 1.3x). Prints the figures; never fails
// on them.
//
// Started by bench/order_placement/run through tests/e2e/browser/run (which starts the program).
//   KOVRAPLUS_BENCH_PLACEMENTS   how many orders (default 30; the first 3 are warm-up)
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { dirname, join } from "node:path";
import { performance as clock } from "node:perf_hooks";

import { invoke, launchBrowser, openPage, signInToStock, startSandbox, typePin } from "../../tests/e2e/browser/support.mjs";

const PLACEMENTS = Number(process.env.KOVRAPLUS_BENCH_PLACEMENTS) > 0 ? Number(process.env.KOVRAPLUS_BENCH_PLACEMENTS) : 30;
const WARM_UP = 3;
const ACCOUNT = "0010001T";
const STOCK = "TLKM";
const PROCESSED = "Cool, your order is being processed";

const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN);
const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : "n/a");
const sortedOf = (values) => [...values].sort((a, b) => a - b);
const summary = (values) => {
  const s = sortedOf(values);
  return `p50 ${ms(percentile(s, 50))}, p95 ${ms(percentile(s, 95))}, max ${ms(s.at(-1))}`;
};

// One bare HTTPS POST of `body` to the broker's placement route over a connection of its own: ms,
// or NaN when the broker did not take it.
function barePost(path, tokens, body) {
  const port = Number(process.env.KOVRAPLUS_SANDBOX_GATEWAY_PORT || 8443);
  const build = dirname(process.env.KOVRAPLUS_BINARY || new URL("../../build/kovraplus", import.meta.url).pathname);
  const ca = readFileSync(join(build, "deploy", "sandbox", "bundle.pem"));
  const text = JSON.stringify(body);
  const headers = { authorization: `Bearer ${tokens.app}`, accessToken: tokens.user, "content-type": "application/json", "content-length": Buffer.byteLength(text) };
  return new Promise((resolve) => {
    const start = clock.now();
    const req = request({ host: "127.0.0.1", port, method: "POST", path, headers, ca, agent: false }, (res) => {
      let answer = "";
      res.on("data", (chunk) => (answer += chunk));
      res.on("end", () => resolve(res.statusCode === 200 && answer.includes('"status":0') ? clock.now() - start : NaN));
    });
    req.on("error", () => resolve(NaN));
    req.end(text);
  });
}

// In the page: the placement call's leaving and its answer, stamped on the socket to the core before
// the page's own handler runs; and one placement, from the click to the frame that shows its toast.
function instrument(processed) {
  const bench = { sent: new Map(), answered: new Map() };
  window.placementBench = bench;
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    try {
      const message = JSON.parse(data);
      if (message.cmd === "post_buy_sell_order") {
        bench.sent.set(message.id, performance.now());
        bench.body = message.payload?.requestBody;
      }
    } catch {
      // Not a call.
    }
    return send.call(this, data);
  };
  const handler = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
  Object.defineProperty(WebSocket.prototype, "onmessage", {
    get() {
      return handler.get.call(this);
    },
    set(h) {
      handler.set.call(
        this,
        h &&
          ((e) => {
            try {
              const id = JSON.parse(e.data).id;
              if (bench.sent.has(id) && !bench.answered.has(id)) bench.answered.set(id, performance.now());
            } catch {
              // Not an answer.
            }
            h.call(this, e);
          }),
      );
    },
  });
  bench.place = (button) =>
    new Promise((resolve) => {
      const ids = new Set(bench.sent.keys());
      const observer = new MutationObserver((records) => {
        const shown = records.some((r) => [...r.addedNodes].some((n) => n.textContent?.includes(processed)));
        if (!shown) return;
        observer.disconnect();
        const inDom = performance.now();
        requestAnimationFrame(() =>
          setTimeout(() => {
            const id = [...bench.sent.keys()].find((k) => !ids.has(k));
            resolve({ click, sent: bench.sent.get(id), answered: bench.answered.get(id), inDom, drawn: performance.now() });
          }, 0),
        );
      });
      observer.observe(document.body, { childList: true, subtree: true });
      const click = performance.now();
      document.querySelector(button).click();
    });
}

async function busy(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const of = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000;
  return { task: of("TaskDuration"), script: of("ScriptDuration") };
}

async function main() {
  const servers = await startSandbox({ market: true });
  if (servers.missing) throw new Error(`no sandbox broker at ${servers.missing}`);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    await context.addInitScript(instrument, PROCESSED);
    const page = await context.newPage();
    page.setDefaultTimeout(60000);
    await signInToStock(page);
    const panel = await openPage(context);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");

    await page.keyboard.press("F2");
    const widget = page.locator('[data-testid="widget-stk-buy-order"]');
    await widget.waitFor();
    await (await typePin(page)).waitFor({ state: "detached" });
    const form = widget.locator('[data-testid="order-form-buy"]');
    await form.locator('input[role="combobox"]').fill(STOCK);
    await form.locator('[role="option"]').first().waitFor();
    await form.locator('input[role="combobox"]').press("Enter");
    await widget.locator('[data-testid="order-form-book"] [data-testid="ob-bid-price"]').first().filter({ hasText: /\d/ }).waitFor();
    // Halfway from the lower auto-rejection price to the best bid, on its tick: the orders rest.
    const book = (await invoke(panel, "get_order_book", { stockCode: STOCK, all: false })).value.curMsgInfo[0].obSummary;
    const middle = Math.floor((book.arb + book.bestBidPrice) / 2);
    const tick = await page.evaluate((p) => {
      const bands = JSON.parse(localStorage.getItem("fraksi_store") ?? "null")?.state?.fraksi ?? [];
      return bands.find((b) => b.minPrice <= p && p <= b.maxPrice)?.fraction ?? 1;
    }, middle);
    const price = Math.floor(middle / tick) * tick;
    await widget.locator('[data-testid="confirmation-toggle-buy"] [role="switch"]').click();
    await form.locator('input[name="ordPrice"]').fill(String(price));

    const tokens = { app: (await invoke(panel, "get_app_access_token")).value, user: (await invoke(panel, "get_user_access_token")).value };
    const bare = [];
    const submit = '[data-testid="widget-stk-buy-order"] [data-testid="order-form-buy"] button[type="submit"]';
    const runs = [];
    for (let i = 0; i < PLACEMENTS; i++) {
      await form.locator('input[name="ordQty"]').fill("1");
      await form.locator('input[name="ordQty"]').press("Tab");
      await form.getByRole("button", { name: "Submit Buy" }).and(page.locator(":enabled")).waitFor();
      const before = await busy(cdp);
      const run = await page.evaluate((button) => window.placementBench.place(button), submit);
      const after = await busy(cdp);
      if (i >= WARM_UP) runs.push({ ...run, task: after.task - before.task, script: after.script - before.script });
      // The same order sent bare, under the same load (a reference of its own).
      const body = JSON.parse(await page.evaluate(() => window.placementBench.body));
      const took = await barePost("/kp-order-stock/v3/", tokens, { ...body, clOrderRef: `BARE${i}${body.clOrderRef ?? ""}`.slice(0, 20) });
      if (i >= WARM_UP) bare.push(took);
      // The toast of one goes before the next is sent, and the form takes its next lots.
      await page.waitForTimeout(300);
    }
    // The page at rest on the same screen, for as long as the median placement.
    const total = sortedOf(runs.map((r) => r.drawn - r.click));
    const restStart = await busy(cdp);
    const restFor = Math.max(50, percentile(total, 50));
    await page.waitForTimeout(restFor * 20);
    const restEnd = await busy(cdp);
    const restTask = (restEnd.task - restStart.task) / 20;
    const restScript = (restEnd.script - restStart.script) / 20;
    const placed = (await invoke(panel, "get_order_list_stock", { clientCode: ACCOUNT })).value.data.filter((o) => o.ordPrice === price && o.status === "O").length;
    const calls = sortedOf(runs.map((r) => r.answered - r.sent));
    const bareTaken = sortedOf(bare.filter(Number.isFinite));
    const ratio = percentile(calls, 50) / percentile(bareTaken, 50);

    const lines = [
      `order placement on screen: ${runs.length} limit buys (after ${WARM_UP} warm-up) from the Buy Order widget, Chromium ${browser.version()} at 1920x1080, real core over the loopback transport, sandbox broker; ${placed} of ${PLACEMENTS + bare.length + WARM_UP} orders (placed and bare) rest at ${price}`,
      `  machine load ${(await import("node:fs")).readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")} on ${(await import("node:os")).cpus().length} cores`,
      `  click to the answer drawn: ${summary(total)}`,
      `    click to the call leaving the page: ${summary(runs.map((r) => r.sent - r.click))}`,
      `    the call (core, gateway, sandbox, back): ${summary(runs.map((r) => r.answered - r.sent))}`,
      `    answer to the toast in the document: ${summary(runs.map((r) => r.inDom - r.answered))}`,
      `    toast in the document to its frame: ${summary(runs.map((r) => r.drawn - r.inDom))}`,
      `  the same order as a bare HTTPS POST to the same route (fresh connection, from the bench): ${bareTaken.length} of ${bare.length} taken, ${summary(bareTaken)}`,
      `  round trip page -> core -> sandbox -> answer against the bare request: median ratio ${Number.isFinite(ratio) ? ratio.toFixed(2) : "n/a"}x   goal: <= 1.3x   ${ratio <= 1.3 ? "met" : "MISSED"}`,
      `  the page's busy time in a placement: tasks ${summary(runs.map((r) => r.task))}; script ${summary(runs.map((r) => r.script))}`,
      `  the same screen at rest for ${ms(restFor)}: tasks ${ms(restTask)}, script ${ms(restScript)}`,
    ];
    console.log(lines.join("\n"));
  } finally {
    await browser.close();
    await servers.stop();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`order placement on screen bench: ${e?.stack ?? e}`);
    process.exit(1);
  },
);

// The live quote widgets in Chromium against the real core (loopback transport) and the sandbox
// broker with its seeded market: the running trade with a stock filter set while 2,000 market-wide
// trades a second are published, and six order books each taking 10 updates a second. The bench
// publishes on the sandbox's nats-server itself, so the rates are exact and every trade carries its
// publish time (its lot is 5,000,000 plus its sequence number, which the page reads back off the
// row). In the page, requestAnimationFrame records every frame interval and the first frame that
// shows each filtered trade. Prints the figures against the goals; never fails on them.
//
// Started by bench/quote_widgets/run through tests/e2e/browser/run (which starts the program).
//   KOVRAPLUS_BENCH_SECONDS   how long the feed runs (default 20; the first 3 s are warm-up)
//   KOVRAPLUS_BENCH_KEEP_OTHERS  set: the first workspace's other widgets (index, watchlist, top 50)
//                             are open behind the measured ones
//   KOVRAPLUS_BENCH_CLOSE     with KEEP_OTHERS: the labels (comma-separated) of those to leave out, to
//                             tell which of them costs the frames
//   KOVRAPLUS_BENCH_SHOT      a PNG file for a screenshot of the widgets under the feed
//   KOVRAPLUS_BENCH_PROFILE   a folder: the page's JavaScript profile (.cpuprofile) and main-thread
//                             trace of the measured feed are saved there, and their heaviest entries printed
//   KOVRAPLUS_BENCH_WEB_DIST  a folder of the page's built files (npm run build -- --outDir DIR): the
//                             page is served from there instead of the program's own assets, so a
//                             change of the page is measured without building the program again
//   KOVRAPLUS_BENCH_LAYERS    set: the compositor's layers are printed after the feed: how often
//                             they were painted during it and why each is a layer
//   KOVRAPLUS_BENCH_TRACE_CATEGORIES  the trace's categories (default devtools.timeline,v8.execute; more
//                             categories, as blink,cc,gpu, slow a 2-CPU run down past its figures)
import { randomBytes } from "node:crypto";
import { connect } from "node:net";
import { performance } from "node:perf_hooks";

import { serveFrom, startLayers, startProfile } from "../support/page_profile.mjs";
import { base, launchBrowser, signInToStock, startSandbox } from "../../tests/e2e/browser/support.mjs";

const SECONDS = Number(process.env.KOVRAPLUS_BENCH_SECONDS) > 0 ? Number(process.env.KOVRAPLUS_BENCH_SECONDS) : 20;
const WARM_UP_MS = 3000;
const TRADES_PER_SECOND = 2000;
const BOOKS = 6;
const BOOK_UPDATES_PER_SECOND = 10;
const FILTER_STOCK = "TLKM";
const LOT_BASE = 5_000_000;
const FRAME_MS = 1000 / 60;
const LATE_MS = FRAME_MS * 1.5;
const TRADE_SUBJECT = "kovra+.mi.livetrade.interval";
const BOOK_PREFIX = "kovra+.mi.orderbookv2.compress.";
const now = () => performance.timeOrigin + performance.now();

// ---------------------------------------------------------------- a minimal NATS client (TCP)

function natsClient(port) {
  const socket = connect(port, "127.0.0.1");
  socket.setNoDelay(true);
  const handlers = new Map();
  let buffer = Buffer.alloc(0);
  let sid = 0;
  const ready = new Promise((resolve, reject) => {
    socket.once("error", reject);
    socket.once("data", () => resolve());
  });
  socket.write('CONNECT {"verbose":false,"pedantic":false,"name":"quote-widgets-bench"}\r\n');
  socket.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf("\r\n");
      if (end < 0) return;
      const line = buffer.subarray(0, end).toString();
      if (line.startsWith("MSG ")) {
        const parts = line.split(" ");
        const size = Number(parts.at(-1));
        if (buffer.length < end + 2 + size + 2) return;
        const payload = buffer.subarray(end + 2, end + 2 + size).toString();
        buffer = buffer.subarray(end + 2 + size + 2);
        handlers.get(parts[2])?.(parts[1], payload);
        continue;
      }
      buffer = buffer.subarray(end + 2);
      if (line === "PING") socket.write("PONG\r\n");
    }
  });
  return {
    ready,
    subscribe(subject, handler) {
      const id = String(++sid);
      handlers.set(id, handler);
      socket.write(`SUB ${subject} ${id}\r\n`);
      return () => {
        handlers.delete(id);
        socket.write(`UNSUB ${id}\r\n`);
      };
    },
    publish(subject, payload) {
      socket.write(`PUB ${subject} ${Buffer.byteLength(payload)}\r\n${payload}\r\n`);
    },
    close: () => socket.end(),
  };
}

/** The first message of each subject of `pattern` the market publishes within `ms`: subject -> payload. */
async function sample(nats, pattern, ms, enough) {
  const seen = new Map();
  const stop = nats.subscribe(pattern, (subject, payload) => seen.has(subject) || seen.set(subject, payload));
  const deadline = Date.now() + ms;
  while (Date.now() < deadline && !enough(seen)) await new Promise((r) => setTimeout(r, 100));
  stop();
  return seen;
}

// ---------------------------------------------------------------- a bare reader of the core's socket

/**
 * A second page connection to the core's loopback socket (window "main", as the page) that only
 * reads: when each bench trade (lot above `lotBase`) arrives there. The core sends every page the
 * same events, so this splits the publish-to-page delay into the core's part and the page's.
 */
function socketReader(lotBase, arrived) {
  const url = new URL(base);
  const key = randomBytes(16).toString("base64");
  const socket = connect(Number(url.port), url.hostname);
  socket.setNoDelay(true);
  socket.write(
    `GET /__kovraplus/socket?token=${url.searchParams.get("token")} HTTP/1.1\r\nHost: ${url.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
  );
  let buffer = Buffer.alloc(0);
  let upgraded = false;
  const marker = `"lot":${String(lotBase)[0]}`;
  socket.on("data", (chunk) => {
    const at = now();
    buffer = Buffer.concat([buffer, chunk]);
    if (!upgraded) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      upgraded = true;
      buffer = buffer.subarray(end + 4);
    }
    // Server frames: unmasked; the text of each whole frame is read, others skipped.
    for (;;) {
      if (buffer.length < 2) return;
      let length = buffer[1] & 0x7f;
      let head = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        head = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        head = 10;
      }
      if (buffer.length < head + length) return;
      const text = buffer.subarray(head, head + length).toString();
      buffer = buffer.subarray(head + length);
      if (!text.includes(marker)) continue;
      for (const m of text.matchAll(/"lot":(\d+)/g)) {
        const n = Number(m[1]) - lotBase;
        if (n > 0 && !arrived.has(n)) arrived.set(n, at);
      }
    }
  });
  socket.on("error", () => {});
  return () => socket.destroy();
}

// ---------------------------------------------------------------- the page


const frames = (page, prefix) => page.locator(`[data-screen="StockScreen"] [data-testid^="widget-${prefix}"]`);

async function fromQuoteMenu(page, label) {
  const header = page.locator('[data-testid="layout-header"]');
  await header.getByRole("button", { name: "Quote", exact: true }).first().click();
  await header.locator('[role="menu"]').last().getByRole("menuitem", { name: label, exact: true }).first().click();
}

async function pickStock(scope, code) {
  const box = scope.getByRole("combobox").first();
  await box.click();
  await box.fill(code);
  await scope.getByRole("option").first().waitFor();
  await box.press("Enter");
}

/** Drags a widget by its title bar so that its top left corner stands at (x, y). */
async function moveTo(page, frame, x, y) {
  const title = frame.locator(".kp-widget-title").first();
  await title.scrollIntoViewIfNeeded();
  const box = await title.boundingBox();
  if (!box) return;
  await page.mouse.move(box.x + 40, box.y + 8);
  await page.mouse.down();
  await page.mouse.move(x + 40, y + 8, { steps: 5 });
  await page.mouse.up();
}

/** Frame intervals of the times `times` from `from` to `to`, sorted. */
function intervalsOf(times, from, to) {
  const kept = times.filter((t) => t >= from && t <= to);
  return kept
    .slice(1)
    .map((t, i) => t - kept[i])
    .sort((a, b) => a - b);
}

/** The frame intervals of `ms` of the page as it stands, sorted. */
const framesFor = (page, ms) =>
  page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const times = [];
        const step = (t) => {
          times.push(t);
          if (t - times[0] < ms) requestAnimationFrame(step);
          else resolve(times.slice(1).map((v, i) => v - times[i]).sort((a, b) => a - b));
        };
        requestAnimationFrame(step);
      }),
    ms,
  );

/** Starts the page's recorder: every frame's time, and the first frame that shows each bench trade. */
function record(lotBase) {
  const table = document.querySelector('[data-testid="running-trade"]');
  const headers = [...table.querySelectorAll("thead th")].map((th) => th.textContent.trim());
  const lotColumn = headers.indexOf("Lot") + 1;
  const state = { frames: [], shown: new Map(), stop: false };
  window.benchRecord = state;
  const step = (t) => {
    if (state.stop) return;
    const at = performance.timeOrigin + t;
    state.frames.push(at);
    // The drawn rows only (the table draws those in view and a few more).
    const cells = table.querySelectorAll(`tbody tr[data-row-index] td:nth-child(${lotColumn})`);
    for (let i = 0; i < cells.length; i++) {
      const lot = Number(cells[i].textContent.replace(/\D/g, ""));
      if (lot > lotBase && !state.shown.has(lot - lotBase)) state.shown.set(lot - lotBase, at);
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  return lotColumn;
}

// ---------------------------------------------------------------- where the page's time goes

// ---------------------------------------------------------------- figures

const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] : NaN);
const lateOf = (intervals) => (intervals.length ? ((100 * intervals.filter((v) => v > LATE_MS).length) / intervals.length).toFixed(2) : "n/a");
const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : "n/a");

async function main() {
  const servers = await startSandbox({ market: true });
  if (servers.missing) throw new Error(`no sandbox broker at ${servers.missing}`);
  // A page the bench serves itself is not the program's answer: Chromium would count it a public
  // page and refuse its socket to 127.0.0.1.
  const browser = await launchBrowser(process.env.KOVRAPLUS_BENCH_WEB_DIST ? ["--disable-features=LocalNetworkAccessChecks"] : []);
  const nats = natsClient(Number(process.env.KOVRAPLUS_SANDBOX_MARKET_CLIENT_PORT || 18223));
  try {
    await nats.ready;
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    if (process.env.KOVRAPLUS_BENCH_WEB_DIST) await serveFrom(context, process.env.KOVRAPLUS_BENCH_WEB_DIST);
    // When each bench trade reaches the page over the transport's socket, before any of the page's
    // own work: the publish-to-screen delay splits into the way there and the page's part.
    await context.addInitScript((lotBase) => {
      const arrived = new Map();
      window.benchArrived = arrived;
      const Socket = window.WebSocket;
      window.WebSocket = class extends Socket {
        constructor(...args) {
          super(...args);
          this.addEventListener("message", (e) => {
            if (typeof e.data !== "string" || !e.data.includes(`"lot":${String(lotBase)[0]}`)) return;
            const at = performance.timeOrigin + performance.now();
            for (const m of e.data.matchAll(/"lot":(\d+)/g)) {
              const n = Number(m[1]) - lotBase;
              if (n > 0 && !arrived.has(n)) arrived.set(n, at);
            }
          });
        }
      };
    }, LOT_BASE);
    const page = await context.newPage();
    page.setDefaultTimeout(60000);
    await signInToStock(page);
    // The first workspace comes with its default widgets, a blank one with none: the bench starts
    // from an empty canvas either way. Asked to, it then opens the first workspace's index,
    // watchlist and top 50 where that layout has them, to keep working behind the six books.
    const withOthers = Boolean(process.env.KOVRAPLUS_BENCH_KEEP_OTHERS);
    const stockWidgets = page.locator('[data-screen="StockScreen"] [data-testid^="widget-stk-"]');
    await page.waitForTimeout(1500);
    if (await stockWidgets.count()) {
      await page.locator('[data-testid="active-widgets"]').getByRole("button", { name: "Clear all", exact: true }).click();
      await stockWidgets.first().waitFor({ state: "detached" });
    }
    if (withOthers) {
      const closed = (process.env.KOVRAPLUS_BENCH_CLOSE || "").split(",");
      for (const [label, kind, x, y] of [
        ["Index", "stk-index", 411, 110],
        ["Watchlist", "stk-watchlist", 775, 110],
        ["Top 50 Regular Stocks", "stk-top-50-stocks", 411, 581],
      ]) {
        if (closed.includes(label)) continue;
        await fromQuoteMenu(page, label);
        const frame = frames(page, kind);
        await frame.waitFor();
        await moveTo(page, frame, x, y);
      }
    }
    const empty = await framesFor(page, WARM_UP_MS);

    // What the market's own messages look like, to publish the same forms.
    const trades = await sample(nats, TRADE_SUBJECT, 30000, (m) => m.size > 0);
    const books = await sample(nats, `${BOOK_PREFIX}>`, 30000, (m) => m.size >= 20);
    if (!trades.size || books.size < BOOKS) throw new Error(`the market published ${trades.size} trade and ${books.size} order-book messages`);
    const tradeBatch = JSON.parse([...trades.values()][0]);
    const tradeTemplate = tradeBatch.data[0];
    const stocks = [...books.keys()].map((s) => s.slice(BOOK_PREFIX.length).split(".")[0].toUpperCase());
    const bookStocks = stocks.filter((c) => c !== FILTER_STOCK).slice(0, BOOKS);
    const marketStocks = [...new Set([FILTER_STOCK, ...stocks])];

    await fromQuoteMenu(page, "Running Trade");
    const rt = frames(page, "stk-live-trade");
    await rt.waitFor();
    await rt.getByTestId("rt-options").click();
    const options = page.locator('[aria-label="Running trade stocks"]');
    await options.getByText("Stock(s)", { exact: true }).click();
    await pickStock(options, FILTER_STOCK);
    await page.keyboard.press("Escape");
    await rt.getByTestId("rt-options").and(page.locator(".kp-rt-dot")).waitFor();
    for (const code of bookStocks) {
      await fromQuoteMenu(page, "Order Book");
      const book = frames(page, "stk-order-book").last();
      await book.waitFor();
      await pickStock(book, code);
      await book.locator(`[data-testid="order-book"][data-stock="${code}"]`).waitFor();
    }
    // Side by side as a trader would lay them out: the running trade, then the books in a 3 x 2 grid.
    await moveTo(page, rt, 10, 110);
    // The last opened first: each stands over the one before it.
    for (const [i, code] of [...bookStocks.entries()].reverse()) {
      const book = frames(page, "stk-order-book").filter({ has: page.locator(`[data-testid="order-book"][data-stock="${code}"]`) });
      // Its tab in the strip brings it to the front, over the ones already moved.
      await page.locator('[data-testid="active-widgets"]').getByText(`Order Book - ${code}`, { exact: true }).click();
      await moveTo(page, book, 420 + 390 * (i % 3), 110 + 382 * Math.floor(i / 3));
    }
    await page.evaluate(record, LOT_BASE);
    // A baseline: the same screen with the market's own feed alone.
    await page.waitForTimeout(WARM_UP_MS);
    const rest = await page.evaluate(() => window.benchRecord.frames.slice());

    // The feed: due messages on every tick of the clock, so the rates hold whatever the timer does.
    const published = new Map(); // sequence of a filtered trade -> publish time
    const bookTemplates = bookStocks.map((code) => {
      const subject = [...books.keys()].find((s) => s.startsWith(`${BOOK_PREFIX}${code.toLowerCase()}.`));
      return { subject, message: JSON.parse(books.get(subject)) };
    });
    const profiling = process.env.KOVRAPLUS_BENCH_PROFILE;
    const stopProfile = profiling ? await startProfile(page) : null;
    const stopLayers = process.env.KOVRAPLUS_BENCH_LAYERS ? await startLayers(page) : null;
    const atReader = new Map();
    const stopReader = socketReader(LOT_BASE, atReader);
    let sequence = 0;
    let bookUpdates = 0;
    let filtered = 0;
    const start = now();
    const end = start + SECONDS * 1000;
    while (now() < end) {
      const elapsed = now() - start;
      const dueTrades = Math.floor((elapsed / 1000) * TRADES_PER_SECOND) - sequence;
      if (dueTrades > 0) {
        const at = now();
        const data = [];
        for (let i = 0; i < dueTrades; i++) {
          const n = ++sequence;
          // One trade in twenty is of the filtered stock: 100 a second reach the running trade.
          const code = n % 20 === 0 ? FILTER_STOCK : marketStocks[1 + (n % (marketStocks.length - 1))];
          if (code === FILTER_STOCK) {
            published.set(n, at);
            filtered++;
          }
          data.push({ ...tradeTemplate, Stock: code, Board: "RG", Lot: LOT_BASE + n, TradeNo: String(900000000 + n) });
        }
        nats.publish(TRADE_SUBJECT, JSON.stringify({ ...tradeBatch, data }));
      }
      const dueBooks = Math.floor((elapsed / 1000) * BOOK_UPDATES_PER_SECOND) * BOOKS - bookUpdates;
      for (let i = 0; i < dueBooks; i++) {
        const { subject, message } = bookTemplates[bookUpdates % BOOKS];
        const bid = message.bid.map((level, k) => {
          if (k !== bookUpdates % Math.max(1, message.bid.length)) return level;
          const [price, , queue] = String(level).split("#");
          return `${price}#${1 + ((bookUpdates * 37) % 5000)}#${queue ?? 1}`;
        });
        nats.publish(subject, JSON.stringify({ ...message, bid, tradefreq: (message.tradefreq ?? 0) + bookUpdates }));
        bookUpdates++;
      }
      await new Promise((r) => setTimeout(r, 4));
    }
    const profileLines = stopProfile ? await stopProfile(profiling) : [];
    if (stopLayers) profileLines.push(...(await stopLayers()));
    // The reader stops with the recorder below, after the same moment for the last trades.
    // Trades published near the end get a moment to reach the screen before the recorder stops.
    await page.waitForTimeout(1000);
    if (process.env.KOVRAPLUS_BENCH_SHOT) await page.screenshot({ path: process.env.KOVRAPLUS_BENCH_SHOT });
    const recorded = await page.evaluate(() => {
      window.benchRecord.stop = true;
      return { frames: window.benchRecord.frames, shown: [...window.benchRecord.shown], arrived: [...window.benchArrived] };
    });
    stopReader();

    const measuredFrom = start + WARM_UP_MS;
    const intervals = intervalsOf(recorded.frames, measuredFrom, end);
    const atRest = intervalsOf(rest, 0, Infinity);
    const late = intervals.filter((v) => v > LATE_MS).length;
    const shown = new Map(recorded.shown);
    // A trade is on screen once it or a later one is drawn: at these rates the page may draw a
    // batch's newest rows and push the older ones out of view at once.
    const delays = [];
    const ownDelays = [];
    let counted = 0;
    let firstLater = Infinity;
    for (const [n, at] of [...published].sort((a, b) => b[0] - a[0])) {
      if (shown.has(n)) firstLater = Math.min(firstLater, shown.get(n));
      if (at < measuredFrom) continue;
      counted++;
      if (shown.has(n)) ownDelays.push(shown.get(n) - at);
      if (Number.isFinite(firstLater)) delays.push(firstLater - at);
    }
    delays.sort((a, b) => a - b);
    ownDelays.sort((a, b) => a - b);
    const arrived = new Map(recorded.arrived);
    const arrivals = [...published].filter(([n, at]) => at >= measuredFrom && arrived.has(n)).map(([n, at]) => arrived.get(n) - at);
    arrivals.sort((a, b) => a - b);
    const bare = [...published].filter(([n, at]) => at >= measuredFrom && atReader.has(n)).map(([n, at]) => atReader.get(n) - at);
    bare.sort((a, b) => a - b);
    const within = delays.filter((d) => d <= 250).length;
    const lateShare = intervals.length ? (100 * late) / intervals.length : NaN;

    const lines = [
      `quote widgets live bench: ${SECONDS} s of feed (first ${WARM_UP_MS / 1000} s warm-up), Chromium ${browser.version()} at 1920x1080, real core over the loopback transport${process.env.KOVRAPLUS_BENCH_WEB_DIST ? `, the page from ${process.env.KOVRAPLUS_BENCH_WEB_DIST}` : ""}`,
      `  published: ${sequence} trades (${TRADES_PER_SECOND}/s market-wide over ${marketStocks.length} stocks, ${filtered} of ${FILTER_STOCK} through the filter), ${bookUpdates} order-book updates (${BOOK_UPDATES_PER_SECOND}/s to each of ${bookStocks.join(", ")})`,
      `  widgets: the running trade and ${BOOKS} order books${withOthers ? ", with the first workspace's index, watchlist and top 50 behind them" : " alone"}`,
      `  signed in, ${withOthers ? "the index, watchlist and top 50" : "no widgets"}: ${empty.length} intervals, p50 ${ms(percentile(empty, 50))}, p95 ${ms(percentile(empty, 95))}, late ${lateOf(empty)} %`,
      `  the widgets at rest (the market's own feed only): ${atRest.length} intervals, p50 ${ms(percentile(atRest, 50))}, p95 ${ms(percentile(atRest, 95))}, late ${lateOf(atRest)} %`,
      `  frames under the feed: ${intervals.length} intervals, p50 ${ms(percentile(intervals, 50))}, p95 ${ms(percentile(intervals, 95))}, max ${ms(intervals.at(-1))}`,
      `  late frames (> ${LATE_MS.toFixed(1)} ms): ${late} = ${lateShare.toFixed(2)} %   goal: under 5 %   ${lateShare < 5 ? "met" : "MISSED"}`,
      `  publish to screen of the filtered trades (it or a later one drawn): ${delays.length} of ${counted}, p50 ${ms(percentile(delays, 50))}, p95 ${ms(percentile(delays, 95))}, max ${ms(delays.at(-1))}`,
      `  within 250 ms: ${counted ? ((100 * within) / counted).toFixed(1) : "n/a"} %   goal: the newest on screen within 250 ms   ${counted && delays.length === counted && percentile(delays, 95) <= 250 ? "met (p95)" : "MISSED (p95)"}`,
      `  publish to a bare reader of the core's socket (the core's decoding, filtering and relay alone): ${bare.length} of ${counted}, p50 ${ms(percentile(bare, 50))}, p95 ${ms(percentile(bare, 95))}, max ${ms(bare.at(-1))}`,
      `  publish to the page's socket handler (the core's part, then the page's queue while its main thread is busy): ${arrivals.length} of ${counted}, p50 ${ms(percentile(arrivals, 50))}, p95 ${ms(percentile(arrivals, 95))}, max ${ms(arrivals.at(-1))}`,
      `  drawn themselves: ${ownDelays.length} of ${counted} (the others pushed out of view in the frame that brought them), p95 ${ms(percentile(ownDelays, 95))}`,
    ];
    console.log([...lines, ...profileLines].join("\n"));
  } finally {
    nats.close();
    await browser.close();
    await servers.stop();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`quote widgets live bench: ${e?.stack ?? e}`);
    process.exit(1);
  },
);

// The first workspace's four widgets (running trade, index, watchlist, top 50) in Chromium at the
// sandbox's own market feed, against the real core through its loopback transport: the frame
// intervals, the page's JavaScript heap, and (asked to) where its main thread and its allocations go.
// The Chromium side of bench_page_at_rest live, which measures the same screen in the program's window.
//
// Started by bench/quote_widgets/run through tests/e2e/browser/run (which starts the program).
//   KOVRAPLUS_BENCH_SECONDS   how long the feed is measured (default 30, after 5 s of warm-up)
//   KOVRAPLUS_BENCH_PROFILE   a folder: the CPU profile, trace and allocation sampling of the feed are
//                             saved there, and their heaviest entries printed
//   KOVRAPLUS_BENCH_WEB_DIST  a folder of the page's built files, served instead of the program's
import { serveFrom, startAllocations, startProfile } from "../support/page_profile.mjs";
import { launchBrowser, signInToStock, startSandbox } from "../../tests/e2e/browser/support.mjs";

const SECONDS = Number(process.env.KOVRAPLUS_BENCH_SECONDS) > 0 ? Number(process.env.KOVRAPLUS_BENCH_SECONDS) : 30;
const WARM_UP_MS = 5000;
const LATE_MS = (1000 / 60) * 1.5;
const WIDGETS = ["stk-live-trade", "stk-index", "stk-watchlist", "stk-top-50-stocks"];

const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] : NaN);

/** Frame times and the JavaScript heap each second, for `ms`. */
const recordFor = (page, ms) =>
  page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const times = [];
        const heap = [];
        let nextHeap = 0;
        const step = (t) => {
          times.push(t);
          if (t >= nextHeap) {
            heap.push(performance.memory?.usedJSHeapSize ?? NaN);
            nextHeap = t + 1000;
          }
          if (t - times[0] < ms) requestAnimationFrame(step);
          else resolve({ times, heap });
        };
        requestAnimationFrame(step);
      }),
    ms,
  );

try {
  await measure();
} catch (e) {
  console.error(`widgets at rest bench: ${e?.stack ?? e}`);
  process.exitCode = 1;
}
process.exit();

async function measure() {
  const servers = await startSandbox({ market: true });
  if (servers.missing) throw new Error(`no sandbox broker at ${servers.missing}`);
  const browser = await launchBrowser(["--enable-precise-memory-info", ...(process.env.KOVRAPLUS_BENCH_WEB_DIST ? ["--disable-features=LocalNetworkAccessChecks"] : [])]);
  try {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    if (process.env.KOVRAPLUS_BENCH_WEB_DIST) await serveFrom(context, process.env.KOVRAPLUS_BENCH_WEB_DIST);
    // While `benchTally` is set, the events the core's socket brings, by name: count and bytes.
  await context.addInitScript(() => {
    const Socket = window.WebSocket;
    window.WebSocket = class extends Socket {
      constructor(...args) {
        super(...args);
        this.addEventListener("message", (e) => {
          const tally = window.benchTally;
          if (!tally || typeof e.data !== "string") return;
          for (const [name, payload] of JSON.parse(e.data).events ?? []) {
            const t = (tally[name] ??= { count: 0, bytes: 0 });
            t.count++;
            t.bytes += JSON.stringify(payload ?? null).length;
          }
        });
      }
    };
  });
  const page = await context.newPage();
    page.setDefaultTimeout(60000);
    await signInToStock(page);
    for (const kind of WIDGETS) await page.locator(`[data-screen="StockScreen"] [data-testid^="widget-${kind}"]`).first().waitFor();
    await page.evaluate(() => (window.benchTally = {}));
  await page.waitForTimeout(WARM_UP_MS);
  const tally = await page.evaluate(() => {
    const t = window.benchTally;
    window.benchTally = null;
    return t;
  });
    const profiling = process.env.KOVRAPLUS_BENCH_PROFILE;
    const stopProfile = profiling ? await startProfile(page) : null;
    const stopAllocations = profiling ? await startAllocations(page) : null;
    const { times, heap } = await recordFor(page, SECONDS * 1000);
    const profileLines = stopProfile ? [...(await stopAllocations(profiling)), ...(await stopProfile(profiling))] : [];
    const intervals = times.slice(1).map((t, i) => t - times[i]);
    const sorted = [...intervals].sort((a, b) => a - b);
    const late = intervals.filter((v) => v > LATE_MS).length;
    // Seconds with no late frame, by the second each frame ends in.
    const lateSeconds = new Set();
    const seconds = new Set();
    intervals.forEach((v, i) => {
      const s = Math.floor((times[i + 1] - times[0]) / 1000);
      seconds.add(s);
      if (v > LATE_MS) lateSeconds.add(s);
    });
    const mb = (v) => (v / 1e6).toFixed(1);
    const finite = heap.filter(Number.isFinite);
    const lines = [
      `widgets at rest in Chromium ${browser.version()} at 1920x1080: the first workspace's four widgets at the sandbox's own feed, ${SECONDS} s after ${WARM_UP_MS / 1000} s of warm-up`,
      `  frames: ${intervals.length} intervals, p50 ${percentile(sorted, 50).toFixed(1)} ms, p95 ${percentile(sorted, 95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms, late ${((100 * late) / intervals.length).toFixed(2)} %`,
      `  seconds with no late frame: ${seconds.size - lateSeconds.size} of ${seconds.size}`,
      finite.length ? `  JavaScript heap each second: min ${mb(Math.min(...finite))} MB, max ${mb(Math.max(...finite))} MB, last ${mb(finite.at(-1))} MB` : "  JavaScript heap: not reported",
    ];
    const events = Object.entries(tally).sort((a, b) => b[1].bytes - a[1].bytes);
  lines.push(
    `  events from the core during the ${WARM_UP_MS / 1000} s warm-up, by name:`,
    ...events.map(([name, t]) => `    ${String(Math.round(t.count / (WARM_UP_MS / 1000))).padStart(5)}/s ${(t.bytes / 1024 / (WARM_UP_MS / 1000)).toFixed(1).padStart(7)} KB/s  ${name}`),
  );
  console.log([...lines, ...profileLines].join("\n"));
  } finally {
    await browser.close();
    await servers.stop();
  }
}

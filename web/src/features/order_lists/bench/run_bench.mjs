// The Order List's 500-row basic table in headless Chromium, scrolled end to end while one row
// changes every 100 ms: frame-interval p95 and the share of late frames at 60 Hz, printed as JSON.
//   node src/features/order_lists/bench/run_bench.mjs   (KP_BENCH_SECONDS, default 10)
//   KP_BENCH_STEP_PX=<px>: the table scrolls that many pixels a frame instead of by the clock.
//   KP_BENCH_SHOT=<file.png>: a screenshot of the table before the run.
//   KP_BENCH_PROFILE=<folder>: the page's JavaScript profile of the run is saved there
//   (page.cpuprofile, with the main thread's trace in trace.json) and its heaviest functions and
//   trace events printed after the figures, with where its layouts ran.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { cpus } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { frameCpu, heaviestFunctions, heaviestTraceEvents, layoutPlaces } from "../../../../../bench/support/page_profile.mjs";
import { serveHarness } from "../../../components/data/e2e/serve_harness.mjs";

const { url, browser, close } = await serveHarness(join(dirname(fileURLToPath(import.meta.url)), "order_list_harness.tsx"));
try {
  const page = await browser.newPage({ viewport: { width: 940, height: 690 } });
  await page.goto(url);
  await page.waitForSelector("#box tr[data-row-index]");
  if (process.env.KP_BENCH_SHOT) await page.locator("#box").screenshot({ path: process.env.KP_BENCH_SHOT });
  const folder = process.env.KP_BENCH_PROFILE;
  const events = [];
  const cdp = folder ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 250 });
    await cdp.send("Profiler.start");
    cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
    await cdp.send("Tracing.start", { categories: "devtools.timeline,v8.execute,blink", transferMode: "ReportEvents" });
  }
  const result = await page.evaluate(([s, step]) => window.bench.run(s, step), [Number(process.env.KP_BENCH_SECONDS || 10), Number(process.env.KP_BENCH_STEP_PX || 0)]);
  // Late frames follow the machine's load as much as the page: the figures carry it.
  const machineLoad = Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
  console.log(JSON.stringify({ ...result, goalLateFramePct: 5, machineLoad, cores: cpus().length }));
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    const traced = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.end");
    await traced;
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "page.cpuprofile"), JSON.stringify(profile));
    writeFileSync(join(folder, "trace.json"), JSON.stringify({ traceEvents: events }));
    console.log([...heaviestFunctions(profile), ...heaviestTraceEvents(events), ...frameCpu(events), ...layoutPlaces(events)].join("\n"));
  }
} finally {
  await close();
}

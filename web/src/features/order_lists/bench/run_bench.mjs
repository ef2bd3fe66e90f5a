// The Order List's 500-row basic table in headless Chromium, scrolled end to end while one row
// changes every 100 ms: frame-interval p95 and the share of late frames at 60 Hz, printed as JSON.
//   node src/features/order_lists/bench/run_bench.mjs   (KP_BENCH_SECONDS, default 10)
//   KP_BENCH_STEP_PX=<px>: the table scrolls that many pixels a frame instead of by the clock.
//   KP_BENCH_SHOT=<file.png>: a screenshot of the table before the run.
//   KP_BENCH_PROFILE=<folder>: the page's JavaScript profile of the run is saved there
//   (page.cpuprofile, with the main thread's trace in trace.json) and its heaviest functions and
//   trace events printed after the figures.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { serveHarness } from "../../../components/data/e2e/serve_harness.mjs";

/** The functions with the most self time in a CPU profile, and what calls them. */
function heaviest(profile, count = 25) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const self = new Map();
  let total = 0;
  profile.samples.forEach((id, i) => {
    const ms = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    total += ms;
    const f = byId.get(id).callFrame;
    const caller = byId.get(parent.get(id))?.callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1} <- ${caller ? caller.functionName || "(anonymous)" : "-"}`;
    self.set(key, (self.get(key) ?? 0) + ms);
  });
  const lines = [...self].sort((a, b) => b[1] - a[1]).slice(0, count);
  return [`JavaScript self time of ${total.toFixed(0)} ms sampled:`, ...lines.map(([k, ms]) => `  ${ms.toFixed(1).padStart(8)} ms  ${k}`)];
}

/** The renderer main thread's time by trace event (nested events counted in their parents too). */
function heaviestTraceEvents(events, count = 20) {
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return ["no renderer main thread in the trace"];
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur);
  own.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const totals = new Map();
  let end = -Infinity;
  let busy = 0;
  for (const e of own) {
    if (e.ts >= end) {
      end = e.ts + e.dur;
      busy += e.dur;
    }
    const t = totals.get(e.name) ?? { us: 0, n: 0 };
    t.us += e.dur;
    t.n++;
    totals.set(e.name, t);
  }
  const span = own.length ? (own.at(-1).ts + own.at(-1).dur - own[0].ts) / 1000 : 0;
  const lines = [...totals].sort((a, b) => b[1].us - a[1].us).slice(0, count);
  return [
    `renderer main thread: busy ${(busy / 1000).toFixed(0)} ms of ${span.toFixed(0)} ms; time by event:`,
    ...lines.map(([name, t]) => `  ${(t.us / 1000).toFixed(1).padStart(8)} ms  ${String(t.n).padStart(6)}x  ${name}`),
  ];
}

/**
 * The renderer main thread's own CPU time (the trace's thread time) from one frame's start to the
 * next: the frames that its own work alone would make late, whatever else the machine runs.
 */
function frameCpu(events) {
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return [];
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const starts = own.filter((e) => e.name === "WebFrameWidgetImpl::BeginMainFrame").map((e) => e.ts);
  const cpu = [];
  let end = -Infinity;
  let frame = -1;
  for (const e of own) {
    while (frame + 1 < starts.length && e.ts >= starts[frame + 1]) cpu[++frame] = 0;
    if (frame < 0 || e.ts < end) continue;
    end = e.ts + e.dur;
    cpu[frame] += (e.tdur ?? e.dur) / 1000;
  }
  const sorted = cpu.slice(0, -1).sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
  const over = sorted.filter((v) => v > 1000 / 60).length;
  return [`renderer main thread CPU per frame: ${sorted.length} frames, p50 ${at(50).toFixed(1)} ms, p95 ${at(95).toFixed(1)} ms, over 16.7 ms in ${((100 * over) / Math.max(1, sorted.length)).toFixed(1)} %`];
}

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
  console.log(JSON.stringify({ ...result, goalLateFramePct: 5 }));
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    const traced = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.end");
    await traced;
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "page.cpuprofile"), JSON.stringify(profile));
    writeFileSync(join(folder, "trace.json"), JSON.stringify({ traceEvents: events }));
    console.log([...heaviest(profile), ...heaviestTraceEvents(events), ...frameCpu(events)].join("\n"));
  }
} finally {
  await close();
}

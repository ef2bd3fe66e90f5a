// What the page benches print of Chromium's profile and trace: the functions with the most self
// time, the renderer main thread's time by trace event, and its own CPU time per frame; and what
// they share to take them: the profile and trace, the compositor's layers, and the page served from
// a folder of its built files.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { extname, join, normalize } from "node:path";

import { origin, token } from "../../tests/e2e/browser/support.mjs";


/** The functions with the most self time in a CPU profile, and what calls them. */
export function heaviestFunctions(profile, count = 25) {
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

/**
 * The renderer main thread of the page that did the most (a bench's other pages, such as the
 * core's check panel, have renderers of their own); null without one.
 */
function rendererMain(events) {
  const mains = events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (mains.length < 2) return mains[0];
  const work = new Map();
  for (const e of events) if (e.ph === "X") work.set(`${e.pid}:${e.tid}`, (work.get(`${e.pid}:${e.tid}`) ?? 0) + 1);
  return mains.reduce((a, b) => ((work.get(`${b.pid}:${b.tid}`) ?? 0) > (work.get(`${a.pid}:${a.tid}`) ?? 0) ? b : a));
}

function mainThreadEvents(events) {
  const main = rendererMain(events);
  if (!main) return null;
  return events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
}

/** The renderer main thread's time by trace event (nested events counted in their parents too). */
export function heaviestTraceEvents(events, count = 20) {
  const own = mainThreadEvents(events);
  if (!own) return ["no renderer main thread in the trace"];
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
export function frameCpu(events) {
  const own = mainThreadEvents(events);
  if (!own) return [];
  const main = rendererMain(events);
  // Newer Chromiums trace no BeginMainFrame in devtools.timeline; the start of each rendered frame's
  // update (AnimationFrame::Render) marks the frames then.
  let starts = own.filter((e) => e.name === "WebFrameWidgetImpl::BeginMainFrame").map((e) => e.ts);
  if (starts.length === 0) {
    starts = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.name === "AnimationFrame::Render" && e.ph === "b").map((e) => e.ts).sort((a, b) => a - b);
  }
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

/**
 * Where the renderer main thread's layouts ran: forced by a script (a handler reading a size or a
 * scroll offset while rows drawn since the last frame wait) or in the frame's own layout step.
 */
export function layoutPlaces(events) {
  const own = mainThreadEvents(events);
  if (!own) return [];
  const open = [];
  const places = new Map();
  for (const e of own) {
    while (open.length && open.at(-1).ts + open.at(-1).dur <= e.ts) open.pop();
    if (e.name === "Layout") {
      const handler = open.findLast((o) => o.name === "EventDispatch");
      const place = handler ? `in a ${handler.args?.data?.type ?? "DOM"} event handler` : open.some((o) => o.name === "FunctionCall") ? "in a script" : "in the frame's layout step";
      const p = places.get(place) ?? { ms: 0, n: 0 };
      p.ms += e.dur / 1000;
      p.n++;
      places.set(place, p);
    }
    open.push(e);
  }
  return ["layouts by where they ran:", ...[...places].sort((a, b) => b[1].ms - a[1].ms).map(([place, p]) => `  ${p.ms.toFixed(1).padStart(8)} ms  ${String(p.n).padStart(6)}x  ${place}`)];
}

/**
 * What the renderer painted and rastered: the main thread's paints by the node they started at, the
 * raster and compositor threads' time by event, and, when the trace holds the invalidation
 * tracking category, the paint invalidations by node and reason (what made each paint necessary).
 */
export function paintWork(events, nodeNames = new Map()) {
  const main = rendererMain(events);
  if (!main) return [];
  const threads = new Map(events.filter((e) => e.name === "thread_name" && e.pid === main.pid).map((e) => [e.tid, e.args?.name ?? "?"]));
  const tally = (map, key, us) => {
    const t = map.get(key) ?? { us: 0, n: 0 };
    t.us += us;
    t.n++;
    map.set(key, t);
  };
  const lines = (title, map, count = 12) => [
    title,
    ...[...map].sort((a, b) => b[1].us - a[1].us || b[1].n - a[1].n).slice(0, count).map(([k, t]) => `  ${(t.us / 1000).toFixed(1).padStart(8)} ms  ${String(t.n).padStart(6)}x  ${k}`),
  ];
  const paints = new Map();
  const otherThreads = new Map();
  const invalidations = new Map();
  const nodeName = (id) => nodeNames.get(id) ?? `node ${id}`;
  for (const e of events) {
    if (e.pid !== main.pid) continue;
    if (e.tid === main.tid && e.ph === "X" && e.name === "Paint") {
      const d = e.args?.data ?? {};
      const q = d.clip ?? [];
      const size = q.length >= 8 ? `${Math.round(q[2] - q[0])}x${Math.round(q[5] - q[1])}` : "?";
      tally(paints, `${nodeName(d.nodeId)} layer ${d.layerId ?? "?"} ${size}`, e.dur ?? 0);
    } else if (e.tid !== main.tid && e.ph === "X" && /Raster|Draw|Tile|Image|Decode|Composit/i.test(e.name)) {
      tally(otherThreads, `${threads.get(e.tid) ?? e.tid}: ${e.name}`, e.dur ?? 0);
    } else if (e.name === "PaintInvalidationTracking") {
      const d = e.args?.data ?? {};
      tally(invalidations, `${d.nodeName ?? nodeName(d.nodeId)}  ${d.reason ?? "?"}`, 0);
    }
  }
  return [
    ...lines("paints on the renderer main thread, by the node painted, its layer and clip:", paints),
    ...lines("raster and compositor work off the main thread:", otherThreads),
    ...(invalidations.size ? lines("paint invalidations by node and reason:", invalidations, 20) : []),
  ];
}

// ---------------------------------------------------------------- taking them

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2", ".json": "application/json", ".wasm": "application/wasm" };

/** Serves the page's own files of the context from `dist` (the socket stays the program's). */
export async function serveFrom(context, dist) {
  // The cookie the program's first answer sets, for the requests that still go to it.
  await context.addCookies([{ name: "kovraplus_loopback", value: token, url: origin }]);
  await context.route(
    (url) => url.origin === origin && !url.pathname.startsWith("/__kovraplus/"),
    (route) => {
      const path = normalize(decodeURIComponent(new URL(route.request().url()).pathname)).replace(/^\/+/, "");
      let file = path && !path.includes("..") ? join(dist, path) : join(dist, "index.html");
      // The program answers an unknown path with the page itself, as here.
      if (!existsSync(file) || !extname(file)) file = join(dist, "index.html");
      return route.fulfill({ status: 200, headers: { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }, body: readFileSync(file) });
    },
  );
}

/** Starts Chromium's JavaScript profiler and main-thread trace; resolves with what stops them. */
export async function startProfile(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 250 });
  await cdp.send("Profiler.start");
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const traced = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: process.env.KOVRAPLUS_BENCH_TRACE_CATEGORIES || "devtools.timeline,v8.execute", transferMode: "ReportEvents" });
  return async (folder) => {
    const { profile } = await cdp.send("Profiler.stop");
    await cdp.send("Tracing.end");
    await traced;
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "page.cpuprofile"), JSON.stringify(profile));
    writeFileSync(join(folder, "trace.json"), JSON.stringify({ traceEvents: events }));
    return [...heaviestFunctions(profile), ...heaviestTraceEvents(events), ...frameCpu(events), ...layoutPlaces(events), ...paintWork(events)];
  };
}



/**
 * Starts V8's allocation sampling; resolves with what stops it, saves the profile (.heapprofile) and
 * prints the functions that allocated the most bytes still sampled or collected since the start.
 */
export async function startAllocations(page, count = 25) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  // Objects collected before the stop are kept in the profile: the garbage is what is sought.
  await cdp.send("HeapProfiler.startSampling", { samplingInterval: 16384, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  return async (folder) => {
    const { profile } = await cdp.send("HeapProfiler.stopSampling");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "page.heapprofile"), JSON.stringify(profile));
    const bytes = new Map();
    let total = 0;
    const walk = (node, caller) => {
      const f = node.callFrame;
      const self = node.selfSize ?? 0;
      total += self;
      if (self) {
        const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1} <- ${caller}`;
        bytes.set(key, (bytes.get(key) ?? 0) + self);
      }
      for (const c of node.children ?? []) walk(c, f.functionName || "(anonymous)");
    };
    walk(profile.head, "-");
    const lines = [...bytes].sort((a, b) => b[1] - a[1]).slice(0, count);
    return [`allocations sampled: ${(total / 1e6).toFixed(1)} MB; by function:`, ...lines.map(([k, b]) => `  ${(b / 1e6).toFixed(2).padStart(8)} MB  ${k}`)];
  };
}


/**
 * Follows the compositor's layer tree (CDP's LayerTree); resolves with what prints the layers, alike
 * ones (same size, node and reasons) on one line: how many, how often they were painted since the
 * start, the node they draw and why each is a layer.
 */
export async function startLayers(page) {
  const cdp = await page.context().newCDPSession(page);
  let layers = [];
  cdp.on("LayerTree.layerTreeDidChange", (e) => e.layers && (layers = e.layers));
  await cdp.send("DOM.enable");
  await cdp.send("LayerTree.enable");
  await page.waitForTimeout(200);
  const before = new Map(layers.map((l) => [l.layerId, l.paintCount]));
  return async () => {
    await page.waitForTimeout(200);
    const { nodes } = await cdp.send("DOM.getFlattenedDocument", { depth: -1, pierce: false }).catch(() => ({ nodes: [] }));
    const nameOf = (n) => {
      const at = n.attributes?.indexOf("class") ?? -1;
      return `${n.nodeName.toLowerCase()}${at >= 0 ? `.${n.attributes[at + 1].trim().split(/\s+/).join(".")}` : ""}`;
    };
    const names = new Map(nodes.map((n) => [n.backendNodeId, nameOf(n)]));
    const alike = new Map();
    for (const l of layers) {
      const why = await cdp.send("LayerTree.compositingReasons", { layerId: l.layerId }).then((r) => r.compositingReasonIds ?? [], () => ["?"]);
      const key = `${Math.round(l.width)}x${Math.round(l.height)}  ${names.get(l.backendNodeId) ?? "-"}  ${why.join(", ") || "-"}${l.drawsContent ? "" : "  (draws nothing)"}`;
      const seen = alike.get(key) ?? { count: 0, painted: 0 };
      seen.count++;
      seen.painted += l.paintCount - (before.get(l.layerId) ?? 0);
      alike.set(key, seen);
    }
    await cdp.send("LayerTree.disable");
    const lines = [...alike].sort((a, b) => b[1].painted - a[1].painted || b[1].count - a[1].count);
    return [
      `compositor layers after the feed: ${layers.length}`,
      ...lines.map(([key, { count, painted }]) => `  ${String(count).padStart(4)} x ${key}, painted ${painted}x`),
    ];
  };
}

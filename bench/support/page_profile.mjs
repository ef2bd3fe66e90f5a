// What the page benches print of Chromium's profile and trace: the functions with the most self
// time, the renderer main thread's time by trace event, and its own CPU time per frame.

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

/** The renderer main thread's complete events by start, outer before inner; null without that thread. */
function rendererMain(events) {
  return events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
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

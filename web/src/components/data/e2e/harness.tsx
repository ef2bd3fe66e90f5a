// A page for the browser checks of the table and of the stream batching: the real components in
// Chromium, with an in-page core standing in for the native side.
import { useMemo, useState } from "react";
import { createRoot } from "react-dom/client";

import { createFakeCore } from "../../../libraries/core_fake";
import { pageStore } from "../../../context/stores/store_kit";
import { joinStream } from "../../../context/stores/stream_hub";
import { Table, type ColumnDef } from "../table";

type BookRow = { price: number; lot: number; queue: number };

declare global {
  interface Window {
    harness: Record<string, unknown>;
  }
}

const rowsColumns: ColumnDef<{ id: number; code: string; price: number }>[] = [
  { accessorKey: "id", header: "#", size: 60, enableSorting: true },
  { accessorKey: "code", header: "Code", size: 100 },
  { accessorKey: "price", header: "Price", size: 100, enableSorting: true },
];

function LongList() {
  const data = useMemo(() => Array.from({ length: 10_000 }, (_, i) => ({ id: i, code: `S${i}`, price: (i * 37) % 1000 })), []);
  return (
    <div id="long-list" style={{ height: 400, width: 400 }}>
      <Table enableVirtualScroll rowId="id" columns={rowsColumns} data={data} />
    </div>
  );
}

// Three 300 px boxes of a 710 px table with its first two columns pinned and texts wider than their
// columns: a long (virtual) list, the same with its pinned columns as a pane of their own, and a short
// one; the long list in a 720 px box it fits; and the same table empty, long and short.
type WideRow = { id: number; code: string };
const wideColumns: ColumnDef<WideRow>[] = [
  { accessorKey: "code", header: "Code", size: 80 },
  ...Array.from({ length: 7 }, (_, i): ColumnDef<WideRow> => ({ id: `c${i}`, header: `Column ${i}`, size: 90, cell: ({ row }) => `${row.code}: a value longer than its column` })),
];
function Wide() {
  const data = useMemo(() => Array.from({ length: 500 }, (_, i) => ({ id: i, code: `S${i}` })), []);
  return (
    <>
      <div id="wide-long" style={{ height: 200, width: 300 }}>
        <Table enableVirtualScroll rowId="id" columns={wideColumns} data={data} columnPinning={{ left: ["code", "c0"] }} />
      </div>
      <div id="wide-pane" style={{ height: 200, width: 300 }}>
        <Table enableVirtualScroll pinnedPane rowId="id" columns={wideColumns} data={data} columnPinning={{ left: ["code", "c0"] }} />
      </div>
      <div id="wide-fits" style={{ height: 200, width: 720 }}>
        <Table enableVirtualScroll rowId="id" columns={wideColumns} data={data} columnPinning={{ left: ["code", "c0"] }} />
      </div>
      <div id="wide-short" style={{ height: 200, width: 300 }}>
        <Table rowId="id" columns={wideColumns} data={data.slice(0, 20)} columnPinning={{ left: ["code", "c0"] }} />
      </div>
      {[true, false].map((virtual) => (
        <div key={String(virtual)} id={`wide-empty-${virtual ? "long" : "short"}`} style={{ height: 100, width: 300 }}>
          <Table enableVirtualScroll={virtual} rowId="id" columns={wideColumns} data={[]} emptyText="Nothing here" />
        </div>
      ))}
    </>
  );
}

// A 600 px table (30 rows) inside a 200 px scrolling box: the outer box decides what is visible.
const visibleSeen: number[][] = [];
function OuterScroll() {
  const data = useMemo(() => Array.from({ length: 30 }, (_, i) => ({ id: i, code: `S${i}`, price: i })), []);
  return (
    <div id="outer" style={{ height: 200, width: 400, overflow: "auto" }}>
      <div style={{ height: 640 }}>
        <Table trackOuterScroll rowId="id" columns={rowsColumns} data={data} onVisibleRowsChange={(rows) => visibleSeen.push(rows.map((r) => r.id))} />
      </div>
    </div>
  );
}

const bookColumns: ColumnDef<BookRow>[] = [
  { accessorKey: "price", header: "Price", size: 80, useHighlight: true },
  { accessorKey: "lot", header: "Lot", size: 80, useHighlight: true },
  { accessorKey: "queue", header: "Queue", size: 60 },
];

const TABLES = 10;
const highlight = new URLSearchParams(location.search).get("highlight") !== "0";
const renders = new Array<number>(TABLES).fill(0);
const books = Array.from({ length: TABLES }, () =>
  pageStore<{ rows: BookRow[]; seq: number }>({ name: "book" }, () => ({ rows: [], seq: 0 })),
);

function Book({ index }: { index: number }) {
  const rows = books[index]((s) => s.rows);
  const seq = books[index]((s) => s.seq);
  renders[index] += 1;
  return (
    <div style={{ height: 220, width: 260, display: "inline-block", margin: 2 }} data-book={index} data-seq={seq}>
      <Table useHighlight={highlight} hasBorder columns={bookColumns} data={rows} />
    </div>
  );
}

function Books() {
  return (
    <div>
      {books.map((_, i) => (
        <Book key={i} index={i} />
      ))}
    </div>
  );
}

async function startFeed(ratePerSecond: number, seconds: number) {
  const core = createFakeCore();
  core.install();
  core.handle("subscribe_orderbook", (a) => `ob-${(a as { stockCode: string }).stockCode}`);
  core.handle("nats_unsubscribe", () => null);
  const sent = new Array<number>(TABLES).fill(0);
  const leaves = await Promise.all(
    books.map((store, i) =>
      joinStream<{ seq: number; rows: BookRow[] }>("subscribe_orderbook", { stockCode: `S${i}` }, (batch) => {
        const last = batch[batch.length - 1];
        store.setState({ rows: last.rows, seq: last.seq });
      }),
    ),
  );
  // Two measures per frame: the interval between frames (held to the display's 60 Hz when the page
  // keeps up, so never below 16.7 ms) and the frame's work: from its start to the first task after
  // its rendering (which also counts the feed's own tasks queued meanwhile).
  const frames: number[] = [];
  const work: number[] = [];
  const afterRendering = new MessageChannel();
  let frameStart = 0;
  afterRendering.port1.onmessage = () => work.push(performance.now() - frameStart);
  let lastFrame = performance.now();
  let measuring = true;
  const frame = (t: number) => {
    frames.push(t - lastFrame);
    lastFrame = t;
    frameStart = t;
    afterRendering.port2.postMessage(0);
    if (measuring) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const start = performance.now();
  renders.fill(0);
  let n = 0;
  await new Promise<void>((resolve) => {
    const tick = setInterval(() => {
      const due = Math.floor(((performance.now() - start) / 1000) * ratePerSecond);
      while (n < due) {
        const book = n % TABLES;
        sent[book] += 1;
        const seq = sent[book];
        const rows = Array.from({ length: 10 }, (_, r) => ({ price: 1000 + r * 5 + (seq % 7), lot: (seq * (r + 1)) % 5000, queue: r }));
        core.emitNative(`ob-S${book}`, { seq, rows });
        n++;
      }
      if (performance.now() - start >= seconds * 1000) {
        clearInterval(tick);
        resolve();
      }
    }, 4);
  });
  // The last values must reach the screen: wait (bounded) until every table shows its last message.
  const shownNow = () => [...document.querySelectorAll<HTMLElement>("[data-book]")].map((e) => Number(e.dataset.seq));
  const settledAt = performance.now();
  for (let i = 0; i < 60 && !shownNow().every((v, k) => v === sent[k]); i++) await new Promise((r) => setTimeout(r, 50));
  const settleMs = performance.now() - settledAt;
  measuring = false;
  await Promise.all(leaves.map((leave) => leave()));
  afterRendering.port1.close();
  const p95of = (list: number[]) => {
    const sorted = list.slice(2).sort((a, b) => a - b);
    // Intervals past 20 ms missed the display's next frame.
    const late = sorted.filter((v) => v > 20).length;
    return { p95: sorted[Math.floor(sorted.length * 0.95)] ?? 0, count: sorted.length, late };
  };
  const interval = p95of(frames);
  const frameWork = p95of(work);
  const shown = [...document.querySelectorAll<HTMLElement>("[data-book]")].map((e) => Number(e.dataset.seq));
  return {
    sent: n,
    seconds,
    frameP95Ms: interval.p95,
    frameWorkP95Ms: frameWork.p95,
    frames: interval.count,
    lateFrames: interval.late,
    rendersPerSecond: renders.reduce((a, b) => a + b, 0) / seconds,
    latestShown: shown.every((s, i) => s === sent[i]),
    settleMs,
    shown,
    sentPerTable: sent,
  };
}

// One flashing table whose price the check changes by hand.
let setFlashPrice: (price: number) => void = () => undefined;
function FlashOnce() {
  const [price, setPrice] = useState(100);
  setFlashPrice = setPrice;
  const data = useMemo(() => [{ price, lot: 5, queue: 0 }], [price]);
  return (
    <div id="flash-once" style={{ height: 100, width: 260 }}>
      <Table useHighlight columns={bookColumns} data={data} />
    </div>
  );
}

function flashColours() {
  const cell = document.querySelector<HTMLElement>("#flash-once [data-flash]");
  if (!cell) return null;
  const style = getComputedStyle(cell);
  return { color: style.color, background: style.backgroundColor, text: cell.textContent };
}

const scenario = new URLSearchParams(location.search).get("scenario") ?? "table";
createRoot(document.getElementById("root")!).render(
  scenario === "books" ? <Books /> : scenario === "outer" ? <OuterScroll /> : scenario === "flash" ? <FlashOnce /> : scenario === "wide" ? <Wide /> : <LongList />,
);

window.harness = {
  drawnRows: () => document.querySelectorAll("#long-list tr[data-row-index]").length,
  firstDrawn: () => Number(document.querySelector("#long-list tr[data-row-index]")?.getAttribute("data-row-index")),
  scrollHeight: () => document.querySelector("#long-list .kp-table-container")?.scrollHeight ?? 0,
  scrollTo: (top: number) => {
    const box = document.querySelector("#long-list .kp-table-container")!;
    box.scrollTop = top;
  },
  startFeed,
  lastVisible: () => visibleSeen[visibleSeen.length - 1] ?? [],
  setFlashPrice: (price: number) => setFlashPrice(price),
  flashColours,
  scrollOuter: (top: number) => {
    document.getElementById("outer")!.scrollTop = top;
  },
};

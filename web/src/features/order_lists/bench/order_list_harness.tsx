// The Order List's basic table with a 500-row day, for the bench: the page scrolls it end to end
// while one row changes every 100 ms, and reports the frame intervals.
import { useEffect, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";

import { Table } from "../../../components/data/table";
import { usePinValidationStore } from "../../../context/auth/auth_stores";
import { orderColumns, shownOrder } from "../order_cells";
import type { OrderRow } from "../order_rows";

const ROWS = 500;

const order = (i: number, price = 1000 + (i % 40) * 5): OrderRow => ({
  ordId: `SB-${String(i).padStart(10, "0")}`,
  stockcode: ["TLKM", "BBCA", "BBRI", "ASII", "GOTO"][i % 5],
  buySell: i % 2 ? "B" : "S",
  ostatus: ["O", "P", "M", "C"][i % 4],
  ordPrice: price,
  ordQty: 10 + (i % 7),
  matchQty: i % 3,
  avgPrice: price,
  lotsize: 100,
  ordertype: "0",
  orderPeriod: 0,
  relTime: 1_781_000_000 + i,
  exchordid: `SB-${i}`,
  clOrdreff: `R${i}`,
});

let bump: (() => void) | null = null;

function Harness() {
  const [rows, setRows] = useState(() => Array.from({ length: ROWS }, (_, i) => order(i)));
  const [sorting, setSorting] = useState([{ id: "relTime", desc: true }]);
  useEffect(() => {
    let n = 0;
    bump = () => {
      n++;
      // One row's price and fill change, as a live update of one order does.
      setRows((all) => all.map((r, i) => (i === n % ROWS ? { ...r, ordPrice: r.ordPrice + 5, matchQty: (r.matchQty + 1) % r.ordQty } : r)));
    };
  }, []);
  const shown = useMemo(() => rows.map((r) => shownOrder(r)), [rows]);
  return (
    <div id="box" style={{ width: 705, height: 320, position: "relative", display: "flex", flexDirection: "column" }}>
      <Table
        tableId="bench-basic"
        columns={orderColumns()}
        data={shown}
        rowId="ordId"
        rowHeight={22}
        sorting={sorting}
        setSorting={setSorting}
        columnPinning={{ left: ["stockcode", "buySell", "ostatus"] }}
        emptyText="No Transaction List"
        fillEmpty
        enableVirtualScroll
      />
    </div>
  );
}

const p95 = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
};

declare global {
  interface Window {
    bench: {
      run(seconds: number, step?: number): Promise<{
        rows: number;
        frames: number;
        frameP95Ms: number;
        lateFramePct: number;
        updates: number;
        longFrames: number;
        longFrameScriptMsP50: number;
        longFrameLayoutMsP50: number;
        redrawnFramePct: number;
      }>;
    };
  }
}

window.bench = {
  async run(seconds, step = 0) {
    const scroller = document.querySelector<HTMLElement>("#box .kp-table-container") ?? document.querySelector<HTMLElement>("#box");
    const frames: number[] = [];
    let last = performance.now();
    let updates = 0;
    const end = last + seconds * 1000;
    // Where a long frame's time goes: the page's scripts (React, the cells), or style, layout and paint.
    const long: Array<{ script: number; layout: number }> = [];
    type LongFrame = PerformanceEntry & { styleAndLayoutStart: number; scripts: Array<{ duration: number }> };
    const observer = typeof PerformanceObserver !== "undefined" && PerformanceObserver.supportedEntryTypes?.includes("long-animation-frame")
      ? new PerformanceObserver((list) => {
          for (const e of list.getEntries() as LongFrame[]) {
            long.push({ script: e.scripts.reduce((sum, x) => sum + x.duration, 0), layout: e.styleAndLayoutStart ? e.startTime + e.duration - e.styleAndLayoutStart : 0 });
          }
        })
      : null;
    observer?.observe({ type: "long-animation-frame" });
    // Frames in which the table's rows changed: each costs a layout of the table, whatever the
    // machine's load does to the frame times.
    let mutated = false;
    let redrawn = 0;
    const rowsChanged = new MutationObserver(() => (mutated = true));
    const body = document.querySelector("#box tbody");
    if (body) rowsChanged.observe(body, { childList: true, subtree: true, characterData: true, attributes: true });
    const ticker = setInterval(() => {
      bump?.();
      updates++;
    }, 100);
    await new Promise<void>((done) => {
      const frame = (t: number) => {
        frames.push(t - last);
        if (mutated) redrawn++;
        mutated = false;
        last = t;
        if (scroller) {
          // Down and back up every eight seconds: about two rows a frame, a brisk wheel. With a
          // step, the same rows a frame whatever the frame rate, so that runs on a loaded machine
          // do the same work per frame and can be compared by the page's CPU time.
          const span = scroller.scrollHeight - scroller.clientHeight;
          const phase = step > 0 ? ((frames.length * step) % (2 * span)) / span : ((t % 8000) / 8000) * 2;
          scroller.scrollTop = span * (phase < 1 ? phase : 2 - phase);
        }
        if (t < end) requestAnimationFrame(frame);
        else done();
      };
      requestAnimationFrame(frame);
    });
    clearInterval(ticker);
    observer?.disconnect();
    rowsChanged.disconnect();
    const median = (values: number[]) => Math.round(([...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0) * 10) / 10;
    const measured = frames.slice(1);
    // An interval past 20 ms missed the display's next frame at 60 Hz.
    const late = measured.filter((f) => f > 20).length;
    return { rows: ROWS, frames: measured.length, frameP95Ms: Math.round(p95(measured) * 10) / 10, lateFramePct: Math.round((late / Math.max(1, measured.length)) * 1000) / 10,
      updates,
      longFrames: long.length,
      longFrameScriptMsP50: median(long.map((l) => l.script)),
      longFrameLayoutMsP50: median(long.map((l) => l.layout)),
      redrawnFramePct: Math.round((redrawn / Math.max(1, frames.length)) * 1000) / 10,
    };
  },
};

// The money columns show their figures, as after the PIN.
usePinValidationStore.setState({ pinAuthenticated: true } as never);
createRoot(document.getElementById("root")!).render(<Harness />);

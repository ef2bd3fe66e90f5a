import { afterEach, describe, expect, it, vi } from "vitest";

import { FrameQueue, type FrameSource } from "./frame_queue";

// Frames by hand: `frame(t)` runs what waits for the next frame at time t.
function manualFrames() {
  let waiting: Array<(now: number) => void> = [];
  const source: FrameSource = (run) => {
    waiting.push(run);
    return () => {
      waiting = waiting.filter((r) => r !== run);
    };
  };
  const frame = (t: number) => {
    const runs = waiting;
    waiting = [];
    for (const r of runs) r(t);
  };
  return { source, frame, asked: () => waiting.length };
}

// What each frame handed on: `frame(gap)` runs the next frame `gap` ms after the one before.
function frameByFrame(runFrame: (t: number) => void) {
  const seen: number[][] = [];
  let current: number[] = [];
  let t = 0;
  return {
    seen,
    take: (n: number) => void current.push(n),
    frame(gap: number) {
      t += gap;
      current = [];
      runFrame(t);
      seen.push(current);
    },
  };
}

afterEach(() => vi.useRealTimers());

describe("FrameQueue", () => {
  it("hands everything on at the next frame while frames come on time, an item once however often added", () => {
    const f = manualFrames();
    const seen: string[] = [];
    const q = new FrameQueue<string>((s) => seen.push(s), f.source);
    q.add("a");
    q.add("b");
    q.add("a");
    expect(f.asked()).toBe(1);
    expect(seen).toEqual([]);
    f.frame(0);
    expect(seen).toEqual(["a", "b"]);
    expect(f.asked()).toBe(0);
    for (let t = 1; t <= 20; t++) {
      for (const s of "abcdef") q.add(s);
      f.frame(t * 16.7);
    }
    expect(seen.length).toBe(2 + 20 * 6);
    expect(q.perFrame).toBe(Infinity);
  });

  it("hands on fewer after a late frame, longest waiting first, and more again after on-time frames", () => {
    const f = manualFrames();
    const { seen, take, frame } = frameByFrame(f.frame);
    const q = new FrameQueue<number>(take, f.source);
    const addAll = () => {
      for (let n = 0; n < 8; n++) q.add(n);
    };
    addAll();
    frame(16.7);
    addAll();
    frame(16.7);
    // This frame came two display frames late: 8 were handed on, now 6.
    addAll();
    frame(33.4);
    expect(seen[2]).toEqual([0, 1, 2, 3, 4, 5]);
    expect(q.perFrame).toBe(6);
    // 6 and 7 waited; they go first, and new adds of waiting items keep their place.
    addAll();
    frame(16.7);
    expect(seen[3]).toEqual([6, 7, 0, 1, 2, 3]);
    // Late again: a quarter fewer, at least one fewer, never none.
    for (const expected of [5, 4, 3, 2, 1, 1]) {
      addAll();
      frame(40);
      expect(q.perFrame).toBe(expected);
    }
    // Every waiting item still comes round while one a frame goes, each once.
    expect(q.size).toBe(7);
    const before = seen.length;
    for (let i = 0; i < 8; i++) frame(16.7);
    const after = seen.slice(before).flat();
    expect(after).toHaveLength(7);
    expect(new Set([...after, ...seen[before - 1]])).toEqual(new Set([0, 1, 2, 3, 4, 5, 6, 7]));
    expect(q.size).toBe(0);
    // Ten on-time frames with more waiting than are handed on: one more a frame. (The queue had
    // run dry, so the first frame has nothing before it to judge.)
    for (let i = 0; i < 10; i++) {
      addAll();
      frame(16.7);
    }
    expect(q.perFrame).toBe(1);
    addAll();
    frame(16.7);
    expect(q.perFrame).toBe(2);
  });

  it("with a longest wait, hands on an item that waited that long beyond the count, without judging frames by it", () => {
    const f = manualFrames();
    const { seen, take, frame } = frameByFrame(f.frame);
    const q = new FrameQueue<number>(take, f.source, 100);
    q.perFrame = 1;
    for (let n = 0; n < 4; n++) q.add(n);
    // 0 goes; 1, 2 and 3 start waiting at t = 50 and keep their time when added again.
    frame(50);
    for (let n = 0; n < 4; n++) q.add(n);
    frame(50); // t = 100: waited 50 ms
    expect(seen).toEqual([[0], [1]]);
    frame(50); // t = 150: 2 and 3 waited 100 ms; 0, first seen waiting at 100, has not
    expect(seen[2]).toEqual([2, 3]);
    frame(50);
    expect(seen[3]).toEqual([0]);
    expect(q.size).toBe(0);
    // The count stays: the overdue items went beside it, not through it.
    expect(q.perFrame).toBe(1);
  });

  it("takes a long pause for a stopped display, not for a late frame", () => {
    const f = manualFrames();
    const q = new FrameQueue<number>(() => undefined, f.source);
    q.add(1);
    q.add(2);
    f.frame(0);
    q.add(1);
    q.add(2);
    f.frame(16.7);
    q.add(1);
    q.add(2);
    f.frame(5000);
    expect(q.perFrame).toBe(Infinity);
  });

  it("hands everything on once a second when no frame comes", () => {
    vi.useFakeTimers();
    const f = manualFrames();
    const seen: number[] = [];
    const q = new FrameQueue<number>((n) => seen.push(n), f.source);
    q.perFrame = 1;
    q.add(1);
    q.add(2);
    q.add(3);
    vi.advanceTimersByTime(999);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual([1, 2, 3]);
    // The frame it asked for was taken back; a frame now has nothing to do.
    expect(f.asked()).toBe(0);
    q.add(4);
    f.frame(0);
    expect(seen).toEqual([1, 2, 3, 4]);
    vi.advanceTimersByTime(2000);
    expect(seen).toEqual([1, 2, 3, 4]);
  });
});

// Hands waiting work on once per animation frame, the longest waiting first. When a frame comes
// late (the page could not draw the last frame's hand-over in time), fewer items are handed on per
// frame and the rest wait a frame or two; after a run of on-time frames one more is handed on
// again. A busy page so keeps drawing at the display's rate, and every item is still handed on.
// Where frames stop (a hidden or minimised window), a timer hands everything on once a second, so
// what waits stays bounded. With `maxWaitMs`, an item that has waited that long since the first
// frame that could have handed it on goes in the next frame whatever the count: on a page whose
// frames are all late the count falls to one, and a dozen streams taking turns would otherwise
// keep each one's newest message off the screen for a second or more.

/** Asks for `run` at the next frame with the frame's time in ms; returns what takes it back. */
export type FrameSource = (run: (now: number) => void) => () => void;

export const animationFrames: FrameSource = (run) => {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(() => run(performance.now()), 16);
  return () => clearTimeout(id);
};

// A frame later than this many display frames missed its time; one much later than the last
// measure is a pause (a hidden window, a suspended machine), not the page's own work.
const LATE = 1.5;
const PAUSE = 10;
// On-time frames before one more item is handed on per frame.
const ON_TIME_TO_GROW = 10;
const NO_FRAME_MS = 1000;

export class FrameQueue<T> {
  // Each item with the time of the first frame that saw it waiting (unset until then).
  private readonly waiting = new Map<T, number | undefined>();
  private asked = false;
  private lastFrame: number | null = null;
  private lastHanded = 0;
  // The display's frame time as seen: the shortest interval between frames.
  private displayFrame = Infinity;
  private onTime = 0;
  /** How many items one frame hands on now. */
  perFrame = Infinity;

  constructor(
    private readonly handOn: (item: T) => void,
    private readonly frames: FrameSource = animationFrames,
    private readonly maxWaitMs = Infinity,
  ) {}

  /** Queues the item for a coming frame; an item already waiting keeps its place. */
  add(item: T): void {
    if (!this.waiting.has(item)) this.waiting.set(item, undefined);
    this.ask();
  }

  /** How many items wait. */
  get size(): number {
    return this.waiting.size;
  }

  private ask() {
    if (this.asked) return;
    this.asked = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const cancel = this.frames((now) => {
      clearTimeout(timer);
      this.frame(now, false);
    });
    timer = setTimeout(() => {
      cancel();
      this.frame(performance.now(), true);
    }, NO_FRAME_MS);
  }

  private frame(now: number, timedOut: boolean) {
    this.asked = false;
    if (!timedOut && this.lastFrame !== null && this.lastHanded > 0) this.judge(now - this.lastFrame);
    // Counted: the items the count let through; the overdue ones beyond it do not judge the frame.
    let counted = 0;
    let handed = 0;
    for (const [item, since] of this.waiting) {
      if (counted >= this.perFrame && !timedOut) {
        // Longest waiting first: once one is not overdue, none after it is.
        if (since === undefined || now - since < this.maxWaitMs) break;
      } else counted += 1;
      this.waiting.delete(item);
      handed += 1;
      try {
        this.handOn(item);
      } catch (e) {
        console.error(e);
      }
    }
    for (const [item, since] of this.waiting) if (since === undefined) this.waiting.set(item, now);
    this.lastHanded = counted;
    this.lastFrame = this.waiting.size > 0 || handed > 0 ? now : null;
    if (this.waiting.size > 0) this.ask();
  }

  // The interval since the last frame that handed something on tells how that frame went.
  private judge(interval: number) {
    if (interval <= 0) return;
    if (interval > this.displayFrame * PAUSE) return;
    this.displayFrame = Math.min(this.displayFrame, Math.max(interval, 4));
    if (interval > this.displayFrame * LATE) {
      // A quarter fewer, and at least one fewer.
      const n = this.lastHanded;
      this.perFrame = Math.max(1, Math.min(n - 1, Math.ceil(n * 0.75)));
      this.onTime = 0;
    } else if (this.waiting.size > this.perFrame && ++this.onTime >= ON_TIME_TO_GROW) {
      this.perFrame += 1;
      this.onTime = 0;
    }
  }
}

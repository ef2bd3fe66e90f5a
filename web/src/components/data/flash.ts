// Flashing cells: white text on #5d5d5d easing back to the cell's own colours in 2 s. One loop
// per animation frame moves every running flash; a cell's colours come from one custom property
// (its strength in percent, read by .kp-flash in table.css), written only when the shown strength
// changes. A cell that changes again and again stays at full strength and costs nothing per frame;
// nothing here reads layout.
import { HIGHLIGHT_MS } from "./table_model";

export const FLASH_PROPERTY = "--kp-flash";

// CSS "ease-out": cubic-bezier(0, 0, 0.58, 1).
const X1 = 0;
const X2 = 0.58;
const Y1 = 0;
const Y2 = 1;
const bezier = (a: number, b: number, s: number) => 3 * a * s * (1 - s) ** 2 + 3 * b * s * s * (1 - s) + s ** 3;

/** The eased progress of a flash at `t` (0 to 1 of its time). */
export function easeOut(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // x(s) rises with s: halve the interval to the precision of a percent step and beyond.
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (bezier(X1, X2, mid) < t) lo = mid;
    else hi = mid;
  }
  return bezier(Y1, Y2, (lo + hi) / 2);
}

/** The strength of a flash stamped at `stamp`, in whole percent, or null once it is over. */
export function flashStrength(stamp: number, now: number): number | null {
  const t = (now - stamp) / HIGHLIGHT_MS;
  if (t >= 1) return null;
  return Math.round((1 - easeOut(Math.max(0, t))) * 100);
}

interface Running {
  stamp: number;
  shown: number | null;
  // The frame in which the flash was last started.
  startedIn: number;
}

const running = new Map<HTMLElement, Running>();
let scheduled = false;
let frame = 0;

function show(el: HTMLElement, flash: Running, now: number): boolean {
  const strength = flashStrength(flash.stamp, now);
  if (strength === null) {
    el.style.removeProperty(FLASH_PROPERTY);
    return false;
  }
  if (strength !== flash.shown) {
    el.style.setProperty(FLASH_PROPERTY, `${strength}%`);
    flash.shown = strength;
  }
  return true;
}

// The frame's loop runs before the frame's new data is drawn. A flash started since the last loop
// keeps its full strength for this one frame: a cell that changes again in this frame is then not
// written twice (faded, then full again), and one that does not goes on along its curve next frame.
function tick() {
  scheduled = false;
  frame += 1;
  const now = Date.now();
  for (const [el, flash] of running) {
    if (flash.startedIn === frame - 1) continue;
    if (!show(el, flash, now)) running.delete(el);
  }
  schedule();
}

function schedule() {
  if (scheduled || running.size === 0) return;
  scheduled = true;
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(tick);
  else setTimeout(tick, 16);
}

/**
 * Plays the flash of a change stamped at `stamp` (Date.now() time) on the element, from where it
 * is by now: a cell drawn again in the middle of its flash joins it there. The first strength is
 * shown at once, so the new value never appears without its flash.
 */
export function startFlash(el: HTMLElement, stamp: number): void {
  const flash = running.get(el) ?? { stamp, shown: null, startedIn: frame };
  flash.stamp = stamp;
  flash.startedIn = frame;
  if (show(el, flash, Date.now())) {
    running.set(el, flash);
    schedule();
  } else {
    running.delete(el);
  }
}

/** Ends the element's flash (the cell went away). */
export function stopFlash(el: HTMLElement): void {
  running.delete(el);
  el.style.removeProperty(FLASH_PROPERTY);
}

/** How many flashes are running. */
export function runningFlashes(): number {
  return running.size;
}

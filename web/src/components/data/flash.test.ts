// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { easeOut, FLASH_PROPERTY, flashStrength, runningFlashes, startFlash, stopFlash } from "./flash";

const FRAME_MS = 16;

describe("flash strength", () => {
  // CSS ease-out at 0.5 is 0.6846.
  it("follows ease-out", () => {
    expect(easeOut(0.5)).toBeCloseTo(0.6846, 3);
    expect(easeOut(0)).toBe(0);
    expect(easeOut(1)).toBe(1);
  });

  it.each([
    [0, 100],
    [200, 84],
    [500, 62],
    [1000, 32],
    [1500, 9],
    [1999, 0],
    [2000, null],
    [5000, null],
  ])("%i ms after the change: %s", (elapsed, strength) => {
    expect(flashStrength(1_000_000, 1_000_000 + elapsed)).toBe(strength);
  });
});

describe("running flashes", () => {
  let cell: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date", "requestAnimationFrame", "setTimeout"] });
    cell = document.createElement("span");
  });
  afterEach(() => {
    stopFlash(cell);
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });
  const shown = () => cell.style.getPropertyValue(FLASH_PROPERTY);

  it("starts at full strength at once, eases down frame by frame and ends with the cell's own colours", () => {
    startFlash(cell, Date.now());
    expect(shown()).toBe("100%");
    vi.advanceTimersByTime(1000);
    expect(Number.parseInt(shown())).toBeGreaterThanOrEqual(31);
    expect(Number.parseInt(shown())).toBeLessThanOrEqual(34);
    vi.advanceTimersByTime(1000 + 2 * FRAME_MS);
    expect(shown()).toBe("");
    expect(runningFlashes()).toBe(0);
  });

  it("joins a flash in its middle when the cell is drawn again", () => {
    startFlash(cell, Date.now() - 1000);
    expect(shown()).toBe("32%");
    startFlash(cell, Date.now() - 2500);
    expect(shown()).toBe("");
    expect(runningFlashes()).toBe(0);
  });

  it("writes a cell that changes every frame only once", () => {
    const write = vi.spyOn(cell.style, "setProperty");
    for (let i = 0; i < 30; i++) {
      startFlash(cell, Date.now());
      vi.advanceTimersByTime(FRAME_MS);
    }
    expect(shown()).toBe("100%");
    expect(write).toHaveBeenCalledTimes(1);
  });

  it("stops when the cell goes away", () => {
    startFlash(cell, Date.now());
    stopFlash(cell);
    expect(shown()).toBe("");
    expect(runningFlashes()).toBe(0);
  });
});

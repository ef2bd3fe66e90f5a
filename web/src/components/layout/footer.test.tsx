// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useMarqueeStore } from "../../context/stores/marquee_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { useIhsgStore } from "../../context/stores/ihsg_store";
import { IHSGFooter, TrendingMarquee } from "./footer";

const core = fakeCoreEachTest();

// A stand-in for the system's reduced-motion setting that the test can turn while mounted.
function reducedMotion(initially: boolean) {
  let matches = initially;
  const listeners = new Set<() => void>();
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return query === "(prefers-reduced-motion: reduce)" && matches;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  }));
  return (next: boolean) => {
    matches = next;
    act(() => listeners.forEach((l) => l()));
  };
}

const trending = (codes: string[]) => ({ data: codes.map((c) => ({ Stock: `${c}.JK`, last: 100, change: 1, prev: 99 })) });

beforeEach(() => {
  useMarqueeStore.setState({ marqueeData: {} });
  core.handle("subscribe_lastprice", () => null);
  core.handle("nats_unsubscribe", () => null);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("trending marquee", () => {
  it("draws no running strip while it has nothing to show", async () => {
    reducedMotion(false);
    core.handle("post_stock_summary", () => ({ data: [] }));
    render(<TrendingMarquee />);
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "post_stock_summary")).toBe(true));
    // The strip is what the stylesheet moves; none is drawn, so nothing runs.
    expect(screen.getByTestId("trending").querySelector(".kp-marquee")).toBeNull();
  });

  it("runs once entries come, and stands still with one copy while the user asks for less motion", async () => {
    const setReduced = reducedMotion(false);
    core.handle("post_stock_summary", () => trending(["BBCA", "TLKM"]));
    render(<TrendingMarquee />);
    const strip = await screen.findByTestId("trending-strip");
    expect(strip.classList.contains("kp-marquee-running")).toBe(true);
    expect(strip.textContent?.match(/BBCA/g)).toHaveLength(2);

    setReduced(true);
    const still = screen.getByTestId("trending-strip");
    expect(still.classList.contains("kp-marquee-running")).toBe(false);
    expect(still.textContent?.match(/BBCA/g)).toHaveLength(1);
    expect(still.textContent).toContain("TLKM");
  });
});

describe("footer figures under a fast market", () => {
  // One second of frames with a tick in each; what the element showed after each frame.
  async function secondOfTicks(element: HTMLElement, tick: (i: number) => void): Promise<string[]> {
    const shown: string[] = [];
    for (let i = 1; i <= 30; i++) {
      tick(i);
      await act(async () => {
        vi.advanceTimersByTime(33);
      });
      shown.push(element.textContent ?? "");
    }
    return shown;
  }
  const drawings = (shown: string[]) => shown.filter((t, i) => i === 0 || t !== shown[i - 1]).length;

  it("the composite index is drawn at once, then at most once a second, ending on the latest tick", async () => {
    useIhsgStore.setState({ data: { ...useIhsgStore.getState().data, current: 0, prev: 0, change: 0 } });
    core.handle("subscribe_indices", () => "indices-composite");
    render(<IHSGFooter />);
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_indices")).toBe(true));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    vi.useFakeTimers();
    const footer = screen.getByTestId("ihsg-footer");
    const shown = await secondOfTicks(footer, (i) => core.emitNative("indices-composite", { last: 7000 + i, prev: 7000 }));
    expect(shown[0]).toContain("7.001");
    expect(drawings(shown)).toBe(1);
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(footer.textContent).toContain("7.030");
  });

  it("the trending prices likewise", async () => {
    reducedMotion(true);
    core.handle("post_stock_summary", () => trending(["BBCA"]));
    core.handle("subscribe_lastprice", () => "lastprice-BBCA");
    render(<TrendingMarquee />);
    await screen.findByTestId("trending-strip");
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_lastprice")).toBe(true));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    vi.useFakeTimers();
    const strip = screen.getByTestId("trending");
    const shown = await secondOfTicks(strip, (i) => core.emitNative("lastprice-BBCA", { seccode: "BBCA", last: 9000 + i, change: i, changepct: 0 }));
    expect(shown[0]).toContain("9.001");
    expect(drawings(shown)).toBe(1);
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(strip.textContent).toContain("9.030");
  });
});

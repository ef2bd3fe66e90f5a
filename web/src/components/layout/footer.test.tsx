// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useMarqueeStore } from "../../context/stores/marquee_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { TrendingMarquee } from "./footer";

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

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createFakeCore } from "../core_fake";
import { useDebounce } from "./use_debounce";
import { useDeviceInfo } from "./use_device_info";
import { useDragScroll } from "./use_drag_scroll";
import { useAudio } from "./use_audio";
import { useCountdown } from "./use_countdown";
import { setSessionExpiredReader } from "./session_expiry";
import { useWakeListener } from "./use_wake_listener";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it("debounces: the value after it stayed unchanged for the delay (500 ms by default)", () => {
  vi.useFakeTimers();
  const { result, rerender } = renderHook(({ v }) => useDebounce(v), { initialProps: { v: "a" } });
  rerender({ v: "ab" });
  act(() => vi.advanceTimersByTime(300));
  rerender({ v: "abc" });
  act(() => vi.advanceTimersByTime(499));
  expect(result.current).toBe("a");
  act(() => vi.advanceTimersByTime(1));
  expect(result.current).toBe("abc");
});

it("counts down once a second, stops at 0 and runs again when set", () => {
  vi.useFakeTimers();
  const { result } = renderHook(() => useCountdown(2));
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current[0]).toBe(1);
  act(() => vi.advanceTimersByTime(5000));
  expect(result.current[0]).toBe(0);
  act(() => result.current[1](3));
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current[0]).toBe(2);
});

it("drags to scroll past 3 px and swallows the click that ends a drag", () => {
  const clicks: string[] = [];
  function Strip() {
    const ref = useDragScroll<HTMLDivElement>("auto");
    return (
      <div ref={ref} data-testid="strip">
        <button type="button" onClick={() => clicks.push("click")}>
          item
        </button>
      </div>
    );
  }
  const { getByTestId, getByText } = render(<Strip />);
  const strip = getByTestId("strip");
  const item = getByText("item");
  fireEvent.mouseDown(item, { button: 0, clientX: 100, clientY: 100 });
  fireEvent.mouseMove(window, { clientX: 102, clientY: 101 });
  fireEvent.mouseUp(window);
  fireEvent.click(item);
  expect(clicks).toEqual(["click"]);

  fireEvent.mouseDown(item, { button: 0, clientX: 100, clientY: 100 });
  fireEvent.mouseMove(window, { clientX: 60, clientY: 100 });
  expect(strip.style.cursor).toBe("grabbing");
  expect(strip.scrollLeft).toBe(40);
  fireEvent.mouseUp(window);
  fireEvent.click(item);
  expect(clicks).toEqual(["click"]);
  expect(strip.style.cursor).toBe("");
});

it("reads the device info and logs a failing machine id", async () => {
  const core = createFakeCore();
  const uninstall = core.install();
  const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
  core.handle("plugin:app|version", () => "1.12.0");
  core.handle("get_machine_id", () => {
    throw "no machine id";
  });
  core.handle("plugin:window|inner_size", () => ({ width: 1366, height: 768 }));
  core.handle("plugin:window|available_monitors", () => []);
  core.handle("plugin:window|current_monitor", () => null);
  const { result } = renderHook(() => useDeviceInfo());
  await waitFor(() => expect(result.current.windowSize).toEqual({ width: 1366, height: 768 }));
  expect(result.current.appVersion).toBe("1.12.0");
  expect(error).toHaveBeenCalledWith("Failed invoke get machine id", "no machine id");
  uninstall();
});

describe("wake listener", () => {
  let visibility: DocumentVisibilityState = "visible";
  const show = (state: DocumentVisibilityState) => {
    visibility = state;
    act(() => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
  };
  beforeEach(() => {
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });
  afterEach(() => setSessionExpiredReader(() => false));

  it("calls back only when a hidden window becomes visible again, and not once it is off or gone", () => {
    const woke = vi.fn();
    const { rerender, unmount } = renderHook(({ on }) => useWakeListener(on, woke), { initialProps: { on: true } });
    show("visible");
    expect(woke).not.toHaveBeenCalled();
    show("hidden");
    show("visible");
    show("visible");
    expect(woke).toHaveBeenCalledTimes(1);
    rerender({ on: false });
    show("hidden");
    show("visible");
    expect(woke).toHaveBeenCalledTimes(1);
    rerender({ on: true });
    show("hidden");
    show("visible");
    expect(woke).toHaveBeenCalledTimes(2);
    unmount();
    show("hidden");
    show("visible");
    expect(woke).toHaveBeenCalledTimes(2);
  });

  it("stays quiet while the session has expired, by the shared reader or the caller's own", () => {
    const woke = vi.fn();
    let expired = true;
    setSessionExpiredReader(() => expired);
    renderHook(() => useWakeListener(true, woke));
    show("hidden");
    show("visible");
    expect(woke).not.toHaveBeenCalled();
    expired = false;
    show("hidden");
    show("visible");
    expect(woke).toHaveBeenCalledTimes(1);

    const own = vi.fn();
    renderHook(() => useWakeListener(true, own, () => true));
    show("hidden");
    show("visible");
    expect(own).not.toHaveBeenCalled();
    expect(woke).toHaveBeenCalledTimes(2);
  });
});

it("plays and pauses one sound and is stopped again when it ends", async () => {
  const made: FakeAudio[] = [];
  class FakeAudio extends EventTarget {
    src: string;
    paused = true;
    constructor(src: string) {
      super();
      this.src = src;
      made.push(this);
    }
    play() {
      this.paused = false;
      return Promise.resolve();
    }
    pause() {
      this.paused = true;
    }
  }
  vi.stubGlobal("Audio", FakeAudio);
  const { result, rerender } = renderHook(({ src }) => useAudio(src), { initialProps: { src: "/a.mp3" } });
  expect(made.map((a) => a.src)).toEqual(["/a.mp3"]);
  act(() => result.current.toggle());
  expect(result.current.playing).toBe(true);
  expect(made[0].paused).toBe(false);
  act(() => result.current.toggle());
  expect([result.current.playing, made[0].paused]).toEqual([false, true]);
  act(() => result.current.play());
  act(() => {
    made[0].dispatchEvent(new Event("ended"));
  });
  expect(result.current.playing).toBe(false);
  act(() => result.current.play());
  rerender({ src: "/b.mp3" });
  expect(made[0].paused).toBe(true);
  expect(result.current.playing).toBe(false);
  expect(made[1].src).toBe("/b.mp3");
  vi.unstubAllGlobals();
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

import { createFakeCore } from "../core_fake";
import { useDebounce } from "./use_debounce";
import { useDeviceInfo } from "./use_device_info";
import { useDragScroll } from "./use_drag_scroll";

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

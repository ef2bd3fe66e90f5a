// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { bytesToBase64 } from "../../libraries/plugins/fs";
import { ComponentToCanvas, DOWNLOAD_TOAST, safeFileName, type ComponentToCanvasHandle } from "./component_to_canvas";
import { pageOffset, pngSize, screenshotElement, type CaptureDeps, type CropRect } from "../../libraries/screenshot_element";

let core: FakeCore;
let uninstall: () => void = () => undefined;
beforeEach(() => {
  core = createFakeCore();
  uninstall = core.install();
});
afterEach(() => {
  cleanup();
  uninstall();
  document.body.innerHTML = "";
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function element(id: string, rect: { left: number; top: number; width: number; height: number }) {
  const el = document.createElement("div");
  el.id = id;
  el.getBoundingClientRect = () => ({ ...rect, x: rect.left, y: rect.top, right: rect.left + rect.width, bottom: rect.top + rect.height, toJSON: () => rect });
  document.body.appendChild(el);
}

function deps(platform: string, ratio: number) {
  const crops: CropRect[] = [];
  const d: CaptureDeps = {
    platform: () => platform,
    devicePixelRatio: () => ratio,
    async cropPng(png, rect) {
      crops.push(rect);
      return Uint8Array.from([...png, 9]);
    },
  };
  return { d, crops };
}

describe("element capture", () => {
  it("captures the program's window, cuts at 1.5 times the CSS rectangle and asks for 360 px", async () => {
    element("tpl", { left: 10, top: 20, width: 200, height: 100 });
    core.handle("plugin:screenshots|clear_screenshots", () => {
      throw "busy";
    });
    core.handle("get_cargo_pkg_name", () => "kovraplus");
    core.handle("plugin:app|name", () => "Kovra Plus");
    core.handle("plugin:screenshots|get_screenshotable_windows", () => [
      { id: 1, label: "", title: "Other", appName: "firefox" },
      { id: 7, label: "main", title: "Kovra", appName: "kovraplus" },
    ]);
    core.handle("plugin:screenshots|get_window_screenshot", (a) => `/cache/shot-${(a as { id: number }).id}.png`);
    core.handle("plugin:fs|read_file", (a) => {
      expect(a).toEqual({ path: "/cache/shot-7.png" });
      return bytesToBase64(Uint8Array.from([1, 2, 3]));
    });
    core.handle("resize_image", (a) => {
      expect(a).toEqual({ imageBytes: [1, 2, 3, 9], targetWidth: 360 });
      return [4, 5];
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { d, crops } = deps("linux", 1.5);
    const url = await screenshotElement("tpl", d);
    expect(crops).toEqual([{ x: 15, y: 30, width: 300, height: 150 }]);
    expect(url).toBe(`data:image/png;base64,${bytesToBase64(Uint8Array.from([4, 5]))}`);
    expect(log.mock.calls[0][0]).toBe("Failed to clear screenshot: ");
  });

  it("uses take_screenshot on Windows", async () => {
    element("tpl", { left: 0, top: 0, width: 10, height: 10 });
    core.handle("take_screenshot", () => bytesToBase64(Uint8Array.from([7])));
    core.handle("resize_image", (a) => (a as { imageBytes: number[] }).imageBytes);
    const { d, crops } = deps("windows", 1);
    expect(await screenshotElement("tpl", d)).toBe(`data:image/png;base64,${bytesToBase64(Uint8Array.from([7, 9]))}`);
    expect(crops).toHaveLength(1);
    expect(core.calls.some((c) => c.cmd.startsWith("plugin:screenshots"))).toBe(false);
  });

  // A PNG's signature and header chunk, enough for its size to be read.
  const pngHeader = (width: number, height: number) => {
    const bytes = new Uint8Array(33);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(bytes.buffer).setUint32(16, width);
    new DataView(bytes.buffer).setUint32(20, height);
    return bytes;
  };

  it.each([
    // picture, page view (CSS px), ratio, page's corner in the picture
    ["the page alone", [800, 600], [800, 600], 1, { x: 0, y: 0 }],
    ["a 25 px menu above the page", [800, 625], [800, 600], 1, { x: 0, y: 25 }],
    ["a frame of 6 px, title and menu 30 px, at 1.5", [1212, 936], [800, 600], 1.5, { x: 6, y: 30 }],
    ["a picture smaller than the page", [700, 500], [800, 600], 1, { x: 0, y: 0 }],
  ] as const)("finds the page in a picture of its window: %s", (_, [pw, ph], [vw, vh], ratio, want) => {
    expect(pageOffset(pngSize(pngHeader(pw, ph)), { width: vw, height: vh }, ratio)).toEqual(want);
  });

  it("reads no size from bytes that are no PNG", () => {
    expect(pngSize(Uint8Array.from([1, 2, 3]))).toBeNull();
    expect(pngSize(pngHeader(4, 4).slice(0, 20))).toBeNull();
  });

  it("cuts the element below the window's menu", async () => {
    element("tpl", { left: 10, top: 20, width: 200, height: 100 });
    core.handle("take_screenshot", () => bytesToBase64(pngHeader(800, 628)));
    core.handle("resize_image", () => [1]);
    const { d, crops } = deps("windows", 1);
    d.viewportSize = () => ({ width: 800, height: 600 });
    await screenshotElement("tpl", d);
    expect(crops).toEqual([{ x: 10, y: 48, width: 200, height: 100 }]);
  });

  it("fails for a missing element before any capture or resize", async () => {
    const { d } = deps("windows", 1);
    await expect(screenshotElement("nope", d)).rejects.toThrow("Element #nope not found");
    expect(core.calls).toEqual([]);
  });
});

describe("component picture", () => {
  function fakeCanvas() {
    const canvas = document.createElement("canvas");
    canvas.toDataURL = () => "data:image/png;base64,AAAA";
    canvas.toBlob = (cb: BlobCallback) => cb(new Blob([Uint8Array.from([1, 2])], { type: "image/png" }));
    return canvas;
  }

  it("renders 100 ms after the content changes, shows the picture and saves it to the Download folder", async () => {
    vi.useFakeTimers();
    const renderer = vi.fn(async (_el: HTMLElement, _options: Record<string, unknown>) => fakeCanvas());
    const ref = createRef<ComponentToCanvasHandle>();
    render(
      <ComponentToCanvas ref={ref} baseWidth={400} baseHeight={200} render={renderer}>
        <span>gain</span>
      </ComponentToCanvas>,
    );
    expect(screen.queryByTestId("canvas-picture")).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(renderer).toHaveBeenCalledTimes(1);
    expect(renderer.mock.calls[0][1]).toMatchObject({ backgroundColor: null, useCORS: true, width: 400, height: 200 });
    expect(screen.getByTestId("canvas-picture")).toBeTruthy();
    expect(ref.current?.isCanvasReady).toBe(true);
    vi.useRealTimers();
    core.handle("plugin:fs|write_file", () => null);
    const shown = vi.spyOn(toast, "success").mockImplementation(() => 1);
    await ref.current!.downloadImage("../../share.png");
    expect(core.calls.find((c) => c.cmd === "plugin:fs|write_file")?.args).toEqual({
      path: "share.png",
      options: { baseDir: "Download" },
      data: bytesToBase64(Uint8Array.from([1, 2])),
    });
    expect(shown).toHaveBeenCalledWith(DOWNLOAD_TOAST);
  });

  it("leaves the live content on screen when rendering fails", async () => {
    vi.useFakeTimers();
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <ComponentToCanvas baseWidth={10} baseHeight={10} render={async () => Promise.reject(new Error("tainted"))}>
        <span>live</span>
      </ComponentToCanvas>,
    );
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(screen.getByText("live")).toBeTruthy();
    expect(screen.queryByTestId("canvas-picture")).toBeNull();
    expect(log.mock.calls[0][0]).toBe("Error converting to canvas:");
  });

  it("keeps download names inside the Download folder", () => {
    expect([safeFileName("a.png"), safeFileName("../x/b.png"), safeFileName("C:\\t\\c.png"), safeFileName(".."), safeFileName("")]).toEqual([
      "a.png",
      "b.png",
      "c.png",
      "image.png",
      "image.png",
    ]);
  });
});

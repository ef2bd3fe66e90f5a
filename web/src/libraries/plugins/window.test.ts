// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invoke } from "../core";
import { createWebviewWindow, getWebviewWindowByLabel } from "./webview";
import { LogicalSize, PhysicalSize, getAllWindows, getCurrentWindow } from "./window";

vi.mock("../core", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

beforeEach(() => {
  fakeInvoke.mockReset().mockResolvedValue(null);
});
afterEach(() => {
  delete window.__KOVRAPLUS__;
});

describe("windows", () => {
  it("acts on this page's window unless another is named", async () => {
    const current = getCurrentWindow();
    await current.setMinSize(new LogicalSize(900, 720));
    await current.setSize(new PhysicalSize(1366, 768));
    await current.setDecorations(false);
    await current.setMinSize(null);
    fakeInvoke.mockResolvedValueOnce(["main", "sub-1"]);
    const [, sub] = await getAllWindows();
    await sub.setFocus();
    expect(fakeInvoke.mock.calls).toEqual([
      ["plugin:window|set_min_size", { value: { type: "Logical", width: 900, height: 720 } }],
      ["plugin:window|set_size", { value: { type: "Physical", width: 1366, height: 768 } }],
      ["plugin:window|set_decorations", { value: false }],
      ["plugin:window|set_min_size", { value: null }],
      ["plugin:window|get_all_windows"],
      ["plugin:window|set_focus", { label: "sub-1" }],
    ]);
    expect(sub.label).toBe("sub-1");
  });

  it("takes this window's label from the native side when it is given", async () => {
    window.__KOVRAPLUS__ = { label: "sub-2" } as never;
    await getCurrentWindow().maximize();
    expect(fakeInvoke).toHaveBeenLastCalledWith("plugin:window|maximize", { label: "sub-2" });
  });

  it("opens a window by label and finds windows by label", async () => {
    const opened = await createWebviewWindow("sub-3", { url: "/stock", width: 960, height: 540, center: true });
    expect(opened.label).toBe("sub-3");
    expect(fakeInvoke).toHaveBeenLastCalledWith("plugin:webview|create_webview_window", {
      options: { url: "/stock", width: 960, height: 540, center: true, label: "sub-3" },
    });
    fakeInvoke.mockResolvedValue(["main", "sub-3"]);
    expect((await getWebviewWindowByLabel("sub-3"))?.label).toBe("sub-3");
    expect(await getWebviewWindowByLabel("sub-4")).toBeNull();
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { createFakeCore, type FakeCore } from "./core_fake";
import { createNewWindow, newWindowSize } from "./new_window";

let core: FakeCore;
let undo: () => void;
beforeEach(() => {
  core = createFakeCore();
  undo = core.install();
});
afterEach(() => undo());

describe("additional windows", () => {
  it.each([
    [{ width: 1920, height: 1040 }, true, { width: 1920, height: 1040, center: false }],
    [{ width: 1920, height: 1040 }, false, { width: 960, height: 600, center: true }],
    [{ width: 2560, height: 1400 }, false, { width: 1280, height: 700, center: true }],
  ])("on %j, full screen %s, opens at %j", (area, full, size) => expect(newWindowSize(area, full)).toEqual(size));

  it("names the window after the count of windows and opens the stock screen in it", async () => {
    core.handle("plugin:window|get_all_windows", () => ["main", "sub-1"]);
    core.handle("is_dev", () => true);
    core.handle("plugin:webview|create_webview_window", () => null);
    let created = 0;
    expect(await createNewWindow({ onCreated: () => created++ })).toBe("sub-2");
    const call = core.calls.find((c) => c.cmd === "plugin:webview|create_webview_window")!;
    expect(call.args).toMatchObject({ options: { label: "sub-2", url: "/stock", title: "Kovra Plus Desktop [DEV] - sub-2" } });
    expect(created).toBe(1);
  });

  it("runs the callback again when the window is destroyed, once, and not for other windows", async () => {
    core.handle("plugin:window|get_all_windows", () => ["main"]);
    core.handle("is_dev", () => false);
    core.handle("plugin:webview|create_webview_window", () => null);
    let calls = 0;
    await createNewWindow({ label: "sub-7", onCreated: () => calls++ });
    expect(calls).toBe(1);
    core.emitNative("kovraplus://destroyed", "sub-8");
    core.emitNative("kovraplus://destroyed", "sub-7");
    core.emitNative("kovraplus://destroyed", "sub-7");
    await new Promise((r) => setTimeout(r, 10));
    expect(calls).toBe(2);
    expect(core.listenerCount("kovraplus://destroyed")).toBe(0);
  });

  it("stops listening when the window cannot be made", async () => {
    core.handle("plugin:window|get_all_windows", () => ["main"]);
    core.handle("is_dev", () => false);
    core.handle("plugin:webview|create_webview_window", () => Promise.reject("no"));
    let calls = 0;
    await createNewWindow({ label: "sub-7", onCreated: () => calls++ });
    expect(calls).toBe(0);
    expect(core.listenerCount("kovraplus://destroyed")).toBe(0);
  });
});

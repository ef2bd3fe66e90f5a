import { afterEach, expect, it } from "vitest";

import { bridgeConsoleLog } from "./console_bridge";
import { createFakeCore } from "./core_fake";

let uninstall: () => void = () => undefined;
afterEach(() => uninstall());

function fakeConsole() {
  const lines: unknown[][] = [];
  const target = {
    log: (...a: unknown[]) => lines.push(["log", ...a]),
    info: (...a: unknown[]) => lines.push(["info", ...a]),
    warn: (...a: unknown[]) => lines.push(["warn", ...a]),
  } as unknown as Console;
  return { target, lines };
}

it("shows every argument in the page console and sends only the first to the native log", async () => {
  const core = createFakeCore();
  uninstall = core.install();
  core.handle("plugin:log|log", () => null);
  const { target, lines } = fakeConsole();
  bridgeConsoleLog(target);
  target.log("a", "b");
  target.log({ price: 1 });
  target.info("stays in the page");
  target.warn("so does this");
  expect(lines).toEqual([
    ["log", "a", "b"],
    ["log", { price: 1 }],
    ["info", "stays in the page"],
    ["warn", "so does this"],
  ]);
  const sent = core.calls.map((c) => c.args as { level: number; message: string; location?: string });
  expect(sent.map((s) => [s.level, s.message])).toEqual([
    [3, "a"],
    [3, '{"price":1}'],
  ]);
  expect(sent[0].location).toMatch(/console_bridge\.test\.ts:\d+:\d+/);
});

it("neither waits for nor throws on a refused or unreachable native log", async () => {
  const core = createFakeCore();
  uninstall = core.install();
  core.handle("plugin:log|log", () => {
    throw "invalid args";
  });
  const { target, lines } = fakeConsole();
  bridgeConsoleLog(target);
  expect(() => target.log("x")).not.toThrow();
  uninstall();
  expect(() => target.log("y")).not.toThrow();
  await new Promise((r) => setTimeout(r, 0));
  expect(lines).toEqual([
    ["log", "x"],
    ["log", "y"],
  ]);
});

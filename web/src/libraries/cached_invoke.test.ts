import { afterEach, expect, it, vi } from "vitest";

import { cachedInvoke, clearInvokeCache } from "./cached_invoke";
import { createFakeCore } from "./core_fake";

let uninstall: () => void = () => undefined;
afterEach(() => {
  uninstall();
  clearInvokeCache();
  vi.useRealTimers();
});

it("shares one invocation between equal calls, keeps answers for their lifetime and never keeps failures", async () => {
  const core = createFakeCore();
  uninstall = core.install();
  let n = 0;
  let fail = true;
  core.handle("get_fraksi", () => {
    n += 1;
    if (fail) throw "Not connected";
    return `2025-01-0${n}`;
  });
  const args = { args: { stockCode: "BBCA" } };
  const both = await Promise.allSettled([
    cachedInvoke("get_fraksi", args),
    cachedInvoke("get_fraksi", args),
  ]);
  expect(n).toBe(1);
  expect(both.map((r) => r.status)).toEqual(["rejected", "rejected"]);

  fail = false;
  expect(await cachedInvoke("get_fraksi", args)).toBe("2025-01-02");
  expect(n).toBe(2);
  expect(await cachedInvoke("get_fraksi", args)).toBe("2025-01-02");
  expect(await cachedInvoke("get_fraksi", { args: { stockCode: "TLKM" } })).toBe("2025-01-03");
  expect(await cachedInvoke("get_fraksi", { ...args, force: true })).toBe("2025-01-04");
  expect(await cachedInvoke("get_fraksi", { cacheKey: "get_fraksi:" + JSON.stringify(args.args) })).toBe("2025-01-04");

  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(Date.now() + 300_001);
  expect(await cachedInvoke("get_fraksi", args)).toBe("2025-01-05");
  expect(core.calls.map((c) => c.args)).toContainEqual({ stockCode: "TLKM" });
});

import { afterEach, expect, it, vi } from "vitest";

import { cachedInvoke, clearInvokeCache } from "./cached_invoke";
import { createFakeCore } from "./core_fake";
import { nats_subscribe } from "./nats";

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

it("subscribes, hands each payload over and unsubscribes with the listener name it was given", async () => {
  const core = createFakeCore();
  uninstall = core.install();
  core.handle("subscribe_lastprice", () => "lastprice_BBCA_7");
  core.handle("nats_unsubscribe", () => null);
  const got: unknown[] = [];
  const sub = await nats_subscribe("subscribe_lastprice", (p) => got.push(p), { stockCode: "BBCA" });
  core.emitNative("lastprice_BBCA_7", { price: 9000 });
  await new Promise((r) => setTimeout(r, 5));
  expect(got).toEqual([{ price: 9000 }]);
  await sub.unsubscribe();
  expect(core.calls.filter((c) => !c.cmd.startsWith("plugin:event"))).toEqual([
    { cmd: "subscribe_lastprice", args: { stockCode: "BBCA" } },
    { cmd: "nats_unsubscribe", args: { listenerName: "lastprice_BBCA_7" } },
  ]);
  expect(core.listenerCount("lastprice_BBCA_7")).toBe(0);

  core.handle("subscribe_orderbook", () => {
    throw "Not connected";
  });
  await expect(nats_subscribe("subscribe_orderbook", () => undefined)).rejects.toBe("Not connected");
  expect(core.calls.some((c) => c.cmd === "plugin:event|listen" && (c.args as { event: string }).event === "undefined")).toBe(false);
});

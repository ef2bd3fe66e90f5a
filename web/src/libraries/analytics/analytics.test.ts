// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";


const recorded = vi.hoisted(() => ({ calls: [] as unknown[][], inits: [] as unknown[][], failInit: false }));

vi.mock("mixpanel-browser", () => {
  const instance = (name: string) => ({
    register: (p: unknown) => recorded.calls.push([name, "register", p]),
    track: (...a: unknown[]) => recorded.calls.push([name, "track", ...a]),
    identify: (id: unknown) => recorded.calls.push([name, "identify", id]),
    reset: () => recorded.calls.push([name, "reset"]),
    start_session_recording: () => recorded.calls.push([name, "record"]),
    people: { set: (p: unknown) => recorded.calls.push([name, "people.set", p]) },
  });
  return {
    default: {
      init: (token: string, config: unknown, name: string) => {
        if (recorded.failInit) throw new Error("storage is full");
        recorded.inits.push([token, config, name]);
        return instance(name);
      },
    },
  };
});

const TOKEN = "0123456789abcdef0123456789abcdef";
let uninstall: () => void = () => undefined;

beforeEach(() => {
  recorded.calls.length = 0;
  recorded.inits.length = 0;
  recorded.failInit = false;
  vi.resetModules();
});
afterEach(() => uninstall());

// Fresh modules per test (the client is module state), the fake core installed into the same copy.
async function load(version: () => unknown = () => "1.12.0") {
  const { createFakeCore } = await import("../core_fake");
  const core = createFakeCore();
  uninstall = core.install();
  core.handle("plugin:app|version", version);
  return import("./analytics");
}

describe("analytics client", () => {
  it("starts with the fixed configuration and super properties, and sends what it is told", async () => {
    const a = await load();
    a.track("dropped"); // no client is starting yet
    const starting = a.initAnalytics(TOKEN);
    a.track("Sign In"); // the client is loading: it waits
    await starting;
    const [token, config] = recorded.inits[0];
    expect(token).toBe(TOKEN);
    expect(config).toMatchObject({
      track_pageview: false,
      record_sessions_percent: 10,
      record_idle_timeout_ms: 600000,
      record_mask_text_selector: "",
      record_block_selector: "",
      record_heatmap_data: true,
      persistence: "localStorage",
    });
    expect(Object.values((config as { autocapture: Record<string, boolean> }).autocapture).every((v) => v === false)).toBe(true);
    await new Promise((r) => setTimeout(r, 0));
    a.identifyLoggedInUser("hash-1");
    a.trackLoginFailed("Wrong_Password");
    a.trackLogout();
    const named = recorded.calls.map((c) => c.slice(1));
    expect(named).toEqual([
      ["register", { Platform: "Desktop" }],
      ["track", "Sign In", {}],
      ["register", { "App Version": "1.12.0" }],
      ["identify", "hash-1"],
      ["people.set", { user_id: "hash-1" }],
      ["track", "login_failed", { "Login Method": "Username_Password", "Failure Reason": "Wrong_Password" }, { send_immediately: true }],
      ["track", "log out", {}],
      ["reset"],
    ]);
  });

  it("drops events without a token and swallows the client's own failures", async () => {
    const a = await load(() => {
      throw "no app";
    });
    await a.initAnalytics("");
    a.track("Sign In");
    expect(recorded.inits).toHaveLength(0);
    recorded.failInit = true;
    const starting = a.initAnalytics(TOKEN);
    expect(() => a.track("Sign In")).not.toThrow();
    await expect(starting).resolves.toBeUndefined();
    expect(() => a.track("Sign In")).not.toThrow();
    expect(recorded.calls).toEqual([]);
  });

  it("a restart is a new client that registers its super properties again", async () => {
    const a = await load();
    await a.initAnalytics(TOKEN);
    await a.initAnalytics("fedcba9876543210fedcba9876543210");
    expect(recorded.inits.map((i) => i[2])).toEqual(["kovraplus1", "kovraplus2"]);
    a.track("Sign In");
    expect(recorded.calls.filter((c) => c[1] === "track").map((c) => c[0])).toEqual(["kovraplus2"]);
  });
});

describe("widget lock events", () => {
  it("names the lock by the button press within 2 s and sends one event per order-widget kind", async () => {
    await load();
    const a = await import("./analytics");
    await import("../../app/catalogue"); // the fresh modules need the catalogue again
    const w = await import("../../components/widget/widget_lock");
    await a.initAnalytics(TOKEN);
    w.recordManualLock(1000);
    w.trackWidgetsLocked(["stk-buy-order-1", "STK-BUY-ORDER-2", "stk-sell-order", "stk-order-book"], 2900);
    w.trackWidgetsLocked(["stk-order-book"], 3000);
    w.recordManualLock(0);
    w.trackWidgetsLocked(["stk-fast-order"], 2001);
    w.trackWidgetUnlockAttempted("stk-amend-order-x");
    w.trackPinInputCompleted(true);
    const tracks = recorded.calls.filter((c) => c[1] === "track").map((c) => [c[2], c[3]]);
    expect(tracks).toEqual([
      ["widget_locked", { Widget: "Buy_Order", "Lock Reason": "Manual_Lock" }],
      ["widget_locked", { Widget: "Sell_Order", "Lock Reason": "Manual_Lock" }],
      ["widget_locked", { Widget: "Fast_Order", "Lock Reason": "Auto_Lock_30min" }],
      ["widget_unlock_attempted", { Widget: "Amend_Order" }],
      ["pin_input_completed", { Success: true, Widget: "Amend_Order" }],
    ]);
  });
});

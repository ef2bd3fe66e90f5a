// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

import { invoke, invokeByName, listen, LOOPBACK_SOCKET_PATH, loopbackSocketUrl, LoopbackTransport, emit, emitTo, setCoreTransport, type SocketLike } from "./core";
import { createFakeCore } from "./core_fake";

const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

afterEach(() => {
  setCoreTransport(null);
  delete window.__KOVRAPLUS__;
});

describe("invoke", () => {
  it("passes the command and its arguments and resolves with the result", async () => {
    const core = createFakeCore();
    core.install();
    core.handle("get_order_book", (args) => ({ stockCode: (args as { stockCode: string }).stockCode, bids: [] }));
    await expect(invokeByName("get_order_book", { stockCode: "BBCA" })).resolves.toEqual({ stockCode: "BBCA", bids: [] });
    await expect(invokeByName("get_order_book")).resolves.toEqual({ stockCode: undefined, bids: [] });
    expect(core.calls).toEqual([
      { cmd: "get_order_book", args: { stockCode: "BBCA" } },
      { cmd: "get_order_book", args: {} },
    ]);
  });

  it("rejects with the command's error value itself, so the caller can read and parse it", async () => {
    const core = createFakeCore();
    core.install();
    const refusal = {
      message: "There was a problem with your request",
      status: "400",
      body: JSON.stringify({ status: "400", data: { rejectReason: "Saldo tidak cukup" } }),
    };
    core.handle("post_buy_sell_order", () => Promise.reject(refusal));
    core.handle("refresh_window", () => {
      throw "No window found";
    });

    const error = await invoke("post_buy_sell_order", { requestBody: "{}" }).catch((e: unknown) => e);
    expect(error).toBe(refusal);
    expect(JSON.parse((error as typeof refusal).body).data.rejectReason).toBe("Saldo tidak cukup");
    await expect(invoke("refresh_window", { label: "sub-9" })).rejects.toBe("No window found");
    await expect(invokeByName("no_such_command")).rejects.toBe("Command no_such_command not found");
  });

  it("rejects with a text when no transport reaches the core", async () => {
    await expect(invokeByName("get_cargo_pkg_name")).rejects.toBe("the core is not reachable from this page");
    await expect(listen("x", () => undefined)).rejects.toBe("the core is not reachable from this page");
  });

  it("uses the program's bridge when the native side injected it", async () => {
    const calls: unknown[] = [];
    const handlers = new Map<number, (e: { event: string; payload: unknown }) => void>();
    window.__KOVRAPLUS__ = {
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        return cmd === "refuse" ? Promise.reject({ message: "m" }) : Promise.resolve("kovraplus");
      },
      listen: (_event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        handlers.set(7, handler);
        return 7;
      },
      unlisten: (id: number) => {
        handlers.delete(id);
      },
    };
    await expect(invokeByName("get_cargo_pkg_name")).resolves.toBe("kovraplus");
    await expect(invokeByName("refuse", { a: 1 })).rejects.toEqual({ message: "m" });
    const stop = await listen("SystemHealth", () => undefined);
    expect(handlers.has(7)).toBe(true);
    stop();
    expect(handlers.has(7)).toBe(false);
    expect(calls).toEqual([
      ["get_cargo_pkg_name", {}],
      ["refuse", { a: 1 }],
      ["plugin:event|listen", { event: "SystemHealth" }],
      ["plugin:event|unlisten", { event: "SystemHealth" }],
    ]);
  });
});

describe("listen and emit", () => {
  it("hears native events and this window's own emits until unlistened", async () => {
    const core = createFakeCore();
    core.install();
    const heard: unknown[] = [];
    const stop = await listen<{ cpu_usage: number }>("SystemHealth", (e) => heard.push([e.event, e.payload]));
    expect(core.listenerCount("SystemHealth")).toBe(1);

    core.emitNative("SystemHealth", { cpu_usage: 12 });
    await emit("SystemHealth", { cpu_usage: 13 });
    core.emitNative("online-status");
    await settle();
    expect(heard).toEqual([
      ["SystemHealth", { cpu_usage: 12 }],
      ["SystemHealth", { cpu_usage: 13 }],
    ]);

    stop();
    stop();
    expect(core.listenerCount("SystemHealth")).toBe(0);
    core.emitNative("SystemHealth", { cpu_usage: 14 });
    await settle();
    expect(heard).toHaveLength(2);
    expect(core.calls.map((c) => c.cmd)).toEqual([
      "plugin:event|listen",
      "plugin:event|emit",
      "plugin:event|unlisten",
    ]);
  });

  it("sends emit and emitTo as the event commands, without a payload key when there is none", async () => {
    const core = createFakeCore({ label: "sub-1" });
    core.install();
    const heard: string[] = [];
    await listen("RefreshPosition", (e) => heard.push(`${e.event}:${String(e.payload)}`));
    await emit("RefreshPosition");
    await emitTo("main", "RefreshPosition", 1);
    await emitTo("sub-1", "RefreshPosition", 2);
    await settle();
    expect(heard).toEqual(["RefreshPosition:null", "RefreshPosition:2"]);
    expect(core.calls.slice(1)).toEqual([
      { cmd: "plugin:event|emit", args: { event: "RefreshPosition" } },
      { cmd: "plugin:event|emit_to", args: { label: "main", event: "RefreshPosition", payload: 1 } },
      { cmd: "plugin:event|emit_to", args: { label: "sub-1", event: "RefreshPosition", payload: 2 } },
    ]);
  });

  it("a refused listen rejects with the core's value and hears nothing", async () => {
    const core = createFakeCore();
    core.install();
    core.handle("plugin:event|listen", () => {
      throw "event.listen not allowed";
    });
    const handler = vi.fn();
    await expect(listen("SystemHealth", handler)).rejects.toBe("event.listen not allowed");
    expect(core.listenerCount("SystemHealth")).toBe(0);
    core.emitNative("SystemHealth", {});
    await settle();
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("loopback socket address", () => {
  const store = () => {
    const items = new Map<string, string>();
    return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
  };
  const at = (href: string) => {
    const u = new URL(href);
    return { protocol: u.protocol, hostname: u.hostname, host: u.host, search: u.search };
  };

  it("is found only on the loopback origin with a token", () => {
    const cases: Array<[string, string | null]> = [
      ["http://127.0.0.1:4711/?token=abc", `ws://127.0.0.1:4711${LOOPBACK_SOCKET_PATH}?token=abc&label=main`],
      ["http://127.0.0.1:4711/?token=abc&label=sub-1&e2e=1", `ws://127.0.0.1:4711${LOOPBACK_SOCKET_PATH}?token=abc&label=sub-1`],
      ["http://localhost:4711/stock?label=sub-2&token=a%26b", `ws://localhost:4711${LOOPBACK_SOCKET_PATH}?token=a%26b&label=sub-2`],
      ["http://127.0.0.1:4711/", null],
      ["https://127.0.0.1:4711/?token=abc", null],
      ["http://example.test:4711/?token=abc", null],
      ["app://localhost/index.html?token=abc", null],
    ];
    for (const [href, expected] of cases) expect(loopbackSocketUrl(at(href), store()), href).toBe(expected);
  });

  it("keeps the token and label for the tab once the page has moved on", () => {
    const s = store();
    loopbackSocketUrl(at("http://127.0.0.1:4711/?token=abc&label=sub-1"), s);
    expect(loopbackSocketUrl(at("http://127.0.0.1:4711/login?nowarn=true"), s)).toBe(
      `ws://127.0.0.1:4711${LOOPBACK_SOCKET_PATH}?token=abc&label=sub-1`,
    );
  });
});

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  sent: unknown[] = [];
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  opened() {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

describe("loopback transport", () => {
  const make = () => {
    const sockets: Array<[string, FakeSocket]> = [];
    const t = new LoopbackTransport("ws://127.0.0.1:1/s", (url) => {
      const s = new FakeSocket();
      sockets.push([url, s]);
      return s;
    });
    return { t, sockets };
  };

  it("queues calls until the socket opens and settles each by its id", async () => {
    const { t, sockets } = make();
    const first = t.invoke("get_cargo_pkg_name", {});
    const second = t.invoke("post_buy_sell_order", { requestBody: "{}" });
    const bytes = t.invoke("resize_image", new Uint8Array([137, 80, 78, 71]).subarray(1, 3));
    expect(sockets).toHaveLength(1);
    const [url, socket] = sockets[0];
    expect(url).toBe("ws://127.0.0.1:1/s");
    expect(socket.sent).toEqual([]);
    socket.opened();
    expect(socket.sent).toEqual([
      { id: 1, cmd: "get_cargo_pkg_name", payload: {} },
      { id: 2, cmd: "post_buy_sell_order", payload: { requestBody: "{}" } },
      { id: 3, cmd: "resize_image", bytes: [80, 78] },
    ]);
    const refusal = { message: "Not found", status: "404", body: '{"message":"no such order"}' };
    socket.receive({ id: 2, ok: false, value: refusal });
    socket.receive({ id: 1, ok: true, value: "kovraplus" });
    socket.receive({ id: 3, ok: true, value: [1, 2] });
    await expect(first).resolves.toBe("kovraplus");
    await expect(second).rejects.toEqual(refusal);
    await expect(bytes).resolves.toEqual([1, 2]);
    void t.invoke("x", {});
    expect(socket.sent[3]).toEqual({ id: 4, cmd: "x", payload: {} });
  });

  it("hands delivered events to their listeners in order", () => {
    const { t, sockets } = make();
    const heard: unknown[] = [];
    const a = t.listen("RefreshPosition", (e) => heard.push(["a", e.payload]));
    t.listen("SystemHealth", (e) => heard.push(["b", e.payload]));
    const socket = sockets[0][1];
    socket.receive({ events: [["RefreshPosition", 1], ["SystemHealth", { cpu_usage: 3 }], ["other", 0]] });
    t.unlisten(a);
    socket.receive({ events: [["RefreshPosition", 2]] });
    expect(heard).toEqual([
      ["a", 1],
      ["b", { cpu_usage: 3 }],
    ]);
  });

  it("a closed socket rejects what waits and every later call", async () => {
    const { t, sockets } = make();
    const waiting = t.invoke("later", {});
    const socket = sockets[0][1];
    socket.opened();
    socket.onclose?.({});
    await expect(waiting).rejects.toBe("the connection to the core is closed");
    await expect(t.invoke("get_cargo_pkg_name", {})).rejects.toBe("the connection to the core is closed");
  });
});

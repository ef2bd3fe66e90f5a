// Drives the program's own window (WebKitGTK under the runner's Xvfb) from node: scripts run in its
// page through the loopback transport's "evaluate" message, commands go over the same socket as the
// window's own, and the screenshots are the core's take_screenshot of the real window.
//
// Every wait polls a condition in the page until its bound (on the tests' time scale) and fails
// naming what it waited for.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname } from "node:path";
import { inflateSync } from "node:zlib";

import { base, scaled, token } from "../browser/support.mjs";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { WebSocket } = require("undici");

// Installed before each script: finding elements as a user sees them, and the events a pointer and
// a keyboard give.
const HELPERS = `(() => {
  if (window.__kpDrive) return;
  const visible = (e) => !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const named = (e, name) =>
    name === undefined || (e.getAttribute("aria-label") ?? "").trim() === name || (e.textContent ?? "").trim() === name;
  const find = (selector, name, scope) =>
    [...(scope ? document.querySelector(scope) ?? document.createElement("i") : document).querySelectorAll(selector)]
      .find((e) => visible(e) && named(e, name)) ?? null;
  const point = (e) => {
    const r = e.getBoundingClientRect();
    return { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true, composed: true, view: window };
  };
  const hover = (e) => {
    const at = point(e);
    for (const type of ["pointerover", "pointerenter", "mouseover", "mouseenter", "pointermove", "mousemove"])
      e.dispatchEvent(type.startsWith("pointer") ? new PointerEvent(type, { ...at, pointerType: "mouse", isPrimary: true }) : new MouseEvent(type, at));
  };
  const press = (e) => {
    hover(e);
    const at = point(e);
    e.dispatchEvent(new PointerEvent("pointerdown", { ...at, pointerType: "mouse", isPrimary: true, button: 0, buttons: 1 }));
    e.dispatchEvent(new MouseEvent("mousedown", { ...at, button: 0, buttons: 1 }));
    if (typeof e.focus === "function") e.focus();
    e.dispatchEvent(new PointerEvent("pointerup", { ...at, pointerType: "mouse", isPrimary: true, button: 0 }));
    e.dispatchEvent(new MouseEvent("mouseup", { ...at, button: 0 }));
    e.dispatchEvent(new MouseEvent("click", { ...at, button: 0 }));
  };
  const fill = (e, value) => {
    e.focus();
    const proto = e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(e, value);
    e.dispatchEvent(new Event("input", { bubbles: true }));
    e.dispatchEvent(new Event("change", { bubbles: true }));
  };
  const key = (e, name) => {
    const target = e ?? document.activeElement ?? document.body;
    const init = { key: name, code: /^[0-9]$/.test(name) ? "Digit" + name : name, bubbles: true, cancelable: true, composed: true };
    target.dispatchEvent(new KeyboardEvent("keydown", init));
    target.dispatchEvent(new KeyboardEvent("keyup", init));
  };
  window.__kpDrive = { visible, find, hover, press, fill, key };
})();`;

export class RealWindow {
  #socket;
  #next = 1;
  #waiting = new Map();

  static async open() {
    const url = new URL(base);
    const socket = new WebSocket(`ws://${url.host}/__kovraplus/socket?token=${token}&label=main`);
    await new Promise((resolve, reject) => {
      socket.addEventListener("open", resolve, { once: true });
      socket.addEventListener("error", () => reject(new Error("the loopback socket did not open")), { once: true });
    });
    return new RealWindow(socket);
  }

  constructor(socket) {
    this.#socket = socket;
    socket.addEventListener("message", (m) => {
      const message = JSON.parse(m.data);
      if (message.id === undefined) return; // events, for the pages of this label
      const waiter = this.#waiting.get(message.id);
      if (!waiter) return;
      this.#waiting.delete(message.id);
      waiter(message);
    });
    socket.addEventListener("close", (e) => {
      // The code and reason say which side ended it, and why.
      const why = `the loopback socket closed (code ${e.code}${e.reason ? `, ${e.reason}` : ""}, ${e.wasClean ? "clean" : "not clean"})`;
      for (const waiter of this.#waiting.values()) waiter({ ok: false, value: why });
      this.#waiting.clear();
    });
  }

  close() {
    this.#socket.close();
  }

  #ask(message, what) {
    const id = this.#next++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#waiting.delete(id);
        reject(new Error(`no answer to ${what}`));
      }, scaled(30000));
      this.#waiting.set(id, (answer) => {
        clearTimeout(timer);
        resolve(answer);
      });
      this.#socket.send(JSON.stringify({ id, ...message }));
    });
  }

  /** The command's answer as the window's page would get it: {ok, value}. */
  async invoke(cmd, payload = {}) {
    const { ok, value } = await this.#ask({ cmd, payload }, cmd);
    return { ok, value };
  }

  /** `fn(arg, drive)` run in the window's page (no closure: it is sent as text); its JSON value. */
  async evaluate(fn, arg) {
    const script = `${HELPERS}(${fn.toString()})(${JSON.stringify(arg ?? null)}, window.__kpDrive)`;
    const { ok, value } = await this.#ask({ evaluate: script }, "a script");
    if (!ok) throw new Error(`the window's script failed: ${value}`);
    return value;
  }

  /** Polls `fn(arg, drive)` until it answers something truthy; answers it. */
  async waitFor(what, fn, arg, timeout = scaled(60000)) {
    let last;
    for (const until = Date.now() + timeout; Date.now() < until; ) {
      last = await this.evaluate(fn, arg);
      if (last) return last;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`the window never showed ${what} (last: ${JSON.stringify(last)})`);
  }

  /** Waits for the visible element of `selector` (named `name` when given) and clicks it. */
  async click(selector, name, scope) {
    await this.waitFor(`${selector}${name ? ` "${name}"` : ""}`, ([s, n, c], d) => {
      const e = d.find(s, n ?? undefined, c ?? undefined);
      if (!e || e.disabled) return false;
      d.press(e);
      return true;
    }, [selector, name ?? null, scope ?? null]);
  }

  async hover(selector, name, scope) {
    await this.waitFor(`${selector}${name ? ` "${name}"` : ""} to hover`, ([s, n, c], d) => {
      const e = d.find(s, n ?? undefined, c ?? undefined);
      if (!e) return false;
      d.hover(e);
      return true;
    }, [selector, name ?? null, scope ?? null]);
  }

  /** Types `value` into the visible field of `selector`, as one input. */
  async fill(selector, value) {
    await this.waitFor(selector, ([s, v], d) => {
      const e = d.find(s);
      if (!e) return false;
      d.fill(e, v);
      return true;
    }, [selector, value]);
  }

  /** A key pressed in the element of `selector`, or in the focused one. */
  async key(name, selector) {
    await this.waitFor(`${selector ?? "the focus"} for ${name}`, ([n, s], d) => {
      const e = s ? d.find(s) : null;
      if (s && !e) return false;
      d.key(e, n);
      return true;
    }, [name, selector ?? null]);
  }

  /** Waits until no visible element matches `selector`. */
  async gone(selector) {
    await this.waitFor(`${selector} gone`, (s, d) => ![...document.querySelectorAll(s)].some(d.visible), selector);
  }

  /** The visible text of the first visible element of `selector` ("" without one). */
  async text(selector) {
    return this.evaluate((s, d) => {
      const e = [...document.querySelectorAll(s)].find(d.visible);
      return e ? e.innerText : "";
    }, selector);
  }

  /** The window's inner size, in logical pixels. */
  async resize(width, height) {
    const answer = await this.invoke("plugin:window|set_size", { value: { type: "Logical", width, height } });
    assert.ok(answer.ok, JSON.stringify(answer.value));
    // The menu bar stands above the page, inside the window.
    await this.waitFor(`a page of ${width}×${height}`, ([w, h]) => window.innerWidth === w && window.innerHeight <= h && window.innerHeight > h - 60, [width, height]);
  }

  /** Waits until the page has drawn what it holds now: two of its animation frames have passed. */
  async painted() {
    await this.evaluate(() => {
      window.__kpPainted = false;
      requestAnimationFrame(() => requestAnimationFrame(() => (window.__kpPainted = true)));
    });
    await this.waitFor("a frame drawn", () => window.__kpPainted === true);
  }

  /** The real window's pixels as the user sees them: its size and each pixel's [r, g, b]. */
  async pixels() {
    await this.painted();
    const answer = await this.invoke("take_screenshot");
    assert.ok(answer.ok, JSON.stringify(answer.value));
    return decodePng(Buffer.from(answer.value, "base64"));
  }

  /** The real window's pixels as the user sees them, written as a PNG to `path`. */
  async screenshot(path) {
    // On a loaded machine the page draws a while after its document changed: the picture waits for it.
    await this.painted();
    const answer = await this.invoke("take_screenshot");
    assert.ok(answer.ok, JSON.stringify(answer.value));
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, Buffer.from(answer.value, "base64"));
  }
}

/** An 8-bit RGB or RGBA PNG, not interlaced (what the core's screenshot writes): {width, height, at(x, y)}. */
export function decodePng(png) {
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG", "a PNG");
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.subarray(at + 4, at + 8).toString("latin1");
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? out[y * stride + x - channels] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        add = a <= b && a <= c ? left : b <= c ? up : corner;
      }
      out[y * stride + x] = (line[x] + add) & 0xff;
    }
  }
  return { width, height, at: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

// The document's own inline scripts, run by jsdom exactly as the file ships.
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";

async function openDocument(extraBody = "") {
  let html = readFileSync(new URL("./index.html", import.meta.url), "utf8");
  // The page bundle is not part of this check.
  html = html.replace(/<script type="module"[^>]*><\/script>/, "");
  html = html.replace('<div id="root" class="size-full"></div>', `<div id="root" class="size-full">${extraBody}</div>`);
  const dom = new JSDOM(html, { runScripts: "dangerously" });
  await new Promise<void>((resolve) => {
    if (dom.window.document.readyState === "complete") resolve();
    else dom.window.addEventListener("load", () => resolve());
  });
  return dom;
}

function press(dom: JSDOM, target: EventTarget, init: KeyboardEventInit & { keyCode?: number; charCode?: number }) {
  const event = new dom.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  // Runs after the document's own window listener; cancelBubble reads true once bubbling was stopped.
  let stopped = false;
  const look = (e: Event) => (stopped = e.cancelBubble);
  dom.window.addEventListener("keydown", look);
  target.dispatchEvent(event);
  dom.window.removeEventListener("keydown", look);
  return { cancelled: event.defaultPrevented, stopped };
}

describe("document", () => {
  it("carries the language, viewport, title, icon and root element", async () => {
    const { window } = await openDocument();
    const doc = window.document;
    expect(doc.documentElement.lang).toBe("en");
    expect(doc.characterSet).toBe("UTF-8");
    expect(doc.title).toBe("Kovra Desktop");
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe("width=device-width, initial-scale=1.0");
    const icon = doc.querySelector('link[rel="icon"]');
    expect([icon?.getAttribute("href"), icon?.getAttribute("type")]).toEqual(["/favicon.svg", "image/svg+xml"]);
    expect(doc.getElementById("root")?.className).toBe("size-full");
  });

  it("cancels F3, Ctrl+F and every form of Ctrl+P, also inside a text field", async () => {
    const dom = await openDocument('<input id="field" />');
    const field = dom.window.document.getElementById("field")!;
    const cases: Array<[string, KeyboardEventInit & { keyCode?: number; charCode?: number }, boolean]> = [
      ["F3", { key: "F3", keyCode: 114 }, false],
      ["Ctrl+F", { key: "f", keyCode: 70, ctrlKey: true }, false],
      ["Ctrl+P by key", { key: "p", ctrlKey: true }, true],
      ["Ctrl+P by key code", { key: "P", keyCode: 80, ctrlKey: true }, true],
      ["Ctrl+P by char code 16", { key: "\u0010", charCode: 16, ctrlKey: true }, true],
      ["Ctrl+P by char code 112", { key: "", charCode: 112, ctrlKey: true }, true],
    ];
    for (const [name, init, stops] of cases) {
      for (const target of [dom.window.document.body, field]) {
        const { cancelled, stopped } = press(dom, target, init);
        expect(cancelled, name).toBe(true);
        expect(stopped, name).toBe(stops);
      }
    }
    expect(press(dom, field, { key: "f", keyCode: 70 }).cancelled).toBe(false);
    expect(press(dom, dom.window.document.body, { key: "F2", keyCode: 113 }).cancelled).toBe(false);
    expect(press(dom, field, { key: "p", keyCode: 80 }).cancelled).toBe(false);
  });

  it("shows no context menu", async () => {
    const { window } = await openDocument('<input id="field" />');
    for (const target of [window.document.body, window.document.getElementById("field")!]) {
      const event = new window.MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
  });

  it("cancels Backspace outside text fields only", async () => {
    const dom = await openDocument('<input id="field" /><textarea id="area"></textarea><button id="button">b</button>');
    const doc = dom.window.document;
    const backspace = { key: "Backspace", keyCode: 8 };
    expect(press(dom, doc.getElementById("field")!, backspace).cancelled).toBe(false);
    expect(press(dom, doc.getElementById("area")!, backspace).cancelled).toBe(false);
    expect(press(dom, doc.getElementById("button")!, backspace).cancelled).toBe(true);
    expect(press(dom, doc.body, backspace).cancelled).toBe(true);
    expect(press(dom, doc.getElementById("button")!, { key: "a", keyCode: 65 }).cancelled).toBe(false);
  });

  it("turns off spelling, completion and correction of the fields present when the content loads", async () => {
    const dom = await openDocument('<input id="field" /><textarea id="area"></textarea>');
    const doc = dom.window.document;
    for (const id of ["field", "area"]) {
      const el = doc.getElementById(id)!;
      expect([el.getAttribute("spellcheck"), el.getAttribute("autocomplete"), el.getAttribute("autocorrect")], id).toEqual(["false", "off", "off"]);
    }
    const later = doc.createElement("input");
    doc.body.appendChild(later);
    expect(later.hasAttribute("spellcheck")).toBe(false);
  });
});

import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";

const ROOT = '<div id="root" class="size-full"></div>';

// The document as written, with a text field and a text area standing in for a rendered form.
async function loadDocument(): Promise<JSDOM> {
  const html = readFileSync(new URL("./index.html", import.meta.url), "utf8");
  expect(html).toContain(ROOT);
  const withFields = html.replace(ROOT, `${ROOT}<input id="field" /><textarea id="area"></textarea><button id="button"></button>`);
  const dom = new JSDOM(withFields, { runScripts: "dangerously" });
  await new Promise<void>((resolve) => dom.window.addEventListener("load", () => resolve()));
  return dom;
}

function press(dom: JSDOM, target: EventTarget, init: KeyboardEventInit & { keyCode?: number; charCode?: number }) {
  const event = new dom.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("index.html inline scripts", () => {
  it("cancels the find, print and back-navigation keys", async () => {
    const dom = await loadDocument();
    const doc = dom.window.document;
    const field = doc.getElementById("field")!;
    const button = doc.getElementById("button")!;

    const cases: Array<[string, EventTarget, KeyboardEventInit & { keyCode?: number; charCode?: number }, boolean]> = [
      ["F3 on the body", doc.body, { key: "F3", keyCode: 114 }, true],
      ["F3 in a field", field, { key: "F3", keyCode: 114 }, true],
      ["Ctrl+F in a field", field, { key: "f", keyCode: 70, ctrlKey: true }, true],
      ["plain f in a field", field, { key: "f", keyCode: 70 }, false],
      ["Ctrl+P by key", doc.body, { key: "p", ctrlKey: true }, true],
      ["Ctrl+P by key code", field, { key: "P", keyCode: 80, ctrlKey: true }, true],
      ["Ctrl+P by char code 16", doc.body, { charCode: 16, ctrlKey: true }, true],
      ["Backspace on the body", doc.body, { key: "Backspace", keyCode: 8 }, true],
      ["Backspace on a button", button, { key: "Backspace", keyCode: 8 }, true],
      ["Backspace in a field", field, { key: "Backspace", keyCode: 8 }, false],
      ["Backspace in a text area", doc.getElementById("area")!, { key: "Backspace", keyCode: 8 }, false],
      ["F2 on the body", doc.body, { key: "F2", keyCode: 113 }, false],
    ];
    for (const [name, target, init, cancelled] of cases) {
      expect(press(dom, target, init), name).toBe(cancelled);
    }
  });

  it("cancels the context menu and marks the fields present at load", async () => {
    const dom = await loadDocument();
    const doc = dom.window.document;
    const menu = new dom.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    doc.getElementById("field")!.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);

    for (const id of ["field", "area"]) {
      const el = doc.getElementById(id)!;
      expect([el.getAttribute("spellcheck"), el.getAttribute("autocomplete"), el.getAttribute("autocorrect")]).toEqual([
        "false",
        "off",
        "off",
      ]);
    }
    const later = doc.createElement("input");
    doc.body.appendChild(later);
    expect(later.hasAttribute("spellcheck")).toBe(false);
  });
});

// A company's background as the broker keeps it holds simple HTML. Only plain text markup survives:
// the elements below with no attribute at all; script, style and embedded content go with their
// contents, any other element gives way to its text.
const KEPT = new Set(["P", "BR", "B", "STRONG", "I", "EM", "U", "UL", "OL", "LI", "SPAN", "DIV"]);
const DROPPED = new Set(["SCRIPT", "STYLE", "IFRAME", "OBJECT", "EMBED", "TEMPLATE", "NOSCRIPT", "SVG", "MATH", "LINK", "META"]);

function clean(from: Node, into: Node, doc: Document): void {
  for (const child of Array.from(from.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) {
      into.appendChild(doc.createTextNode(child.textContent ?? ""));
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      const name = (child as Element).tagName.toUpperCase();
      if (DROPPED.has(name)) continue;
      if (KEPT.has(name)) {
        const copy = doc.createElement(name.toLowerCase());
        clean(child, copy, doc);
        into.appendChild(copy);
      } else {
        clean(child, into, doc);
      }
    }
  }
}

/** The text's markup reduced to the kept elements, as HTML to draw. */
export function sanitizedHtml(text: string): string {
  const doc = new DOMParser().parseFromString(`<!doctype html><body>${text}`, "text/html");
  const out = document.implementation.createHTMLDocument("");
  const root = out.createElement("div");
  clean(doc.body, root, out);
  return root.innerHTML;
}

// What a user's keyboard and the page's styles make of a drawn document, for tests in jsdom,
// which neither moves the focus on Tab nor applies stylesheets.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const FOCUSABLE = "input, button, select, textarea, a[href], [tabindex]";

/** The elements Tab visits, in order: focusable, enabled, not taken out by a negative tabindex. */
export function tabOrder(root: ParentNode = document): HTMLElement[] {
  const all = [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLInputElement).disabled && !el.closest("[hidden]"),
  );
  // Positive tabindex values come first in their order, then the rest in document order.
  const positive = all.filter((el) => el.tabIndex > 0).sort((a, b) => a.tabIndex - b.tabIndex);
  return [...positive, ...all.filter((el) => el.tabIndex === 0)];
}

const SOURCE = join(dirname(fileURLToPath(import.meta.url)), "..");

/** Every stylesheet of the page's source, one text. */
export function stylesheetsText(): string {
  const texts: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith(".css")) texts.push(readFileSync(path, "utf8"));
    }
  };
  walk(SOURCE);
  return texts.join("\n");
}

// What the flows check in the program's output of their run (KOVRAPLUS_PROGRAM_LOG, kept by ./run):
// no line at error level, and no warning that docs/user-guide.md does not explain. A warning is
// explained by a text in backticks in the guide's "Warnings in the output" section that the line
// holds; one that the guide does not name is mended or written there.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";

// A line the program logs at error level, and one at warning level.
const PROGRAM_ERROR = /^\[[^\]]*\]\[[^\]]*\]\[[^\]]*\]\[ERROR\]/;
const PROGRAM_WARNING = /^\[[^\]]*\]\[[^\]]*\]\[[^\]]*\]\[WARN\]/;
// A warning or worse that a library of the desktop (GLib, GTK, WebKit) prints: "(prog:pid): Domain-WARNING **: ...".
const LIBRARY_WARNING = /^\(\S+:\d+\): [\w-]*-(WARNING|CRITICAL) \*\*/;

/** The texts that the user guide's section on warnings explains. */
export function explainedWarnings(guide = new URL("../../../docs/user-guide.md", import.meta.url)) {
  const text = readFileSync(guide, "utf8");
  const start = text.indexOf("### Warnings in the output");
  assert.ok(start >= 0, "the user guide has a section on the output's warnings");
  const end = text.indexOf("\n#", start + 1);
  return [...text.slice(start, end < 0 ? undefined : end).matchAll(/`([^`]+)`/g)].map((m) => m[1]);
}

/** The run's error lines, and its warning lines that the guide does not explain. */
export function logProblems(log = process.env.KOVRAPLUS_PROGRAM_LOG) {
  assert.ok(log && existsSync(log), `the program's output at ${log}`);
  const lines = readFileSync(log, "utf8").split("\n");
  const explained = explainedWarnings();
  return {
    errors: lines.filter((line) => PROGRAM_ERROR.test(line)),
    unexplained: lines.filter((line) => (PROGRAM_WARNING.test(line) || LIBRARY_WARNING.test(line)) && !explained.some((t) => line.includes(t))),
  };
}

/** The lines of the run's program output that `pattern` matches, in their order. */
export function programLines(pattern, log = process.env.KOVRAPLUS_PROGRAM_LOG) {
  assert.ok(log && existsSync(log), `the program's output at ${log}`);
  return readFileSync(log, "utf8").split("\n").filter((line) => pattern.test(line));
}

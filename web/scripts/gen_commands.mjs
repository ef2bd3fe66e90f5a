// Writes src/libraries/commands.generated.ts from tests/command/command_rows.tsv, the program's
// command list, and tests/command/pending_commands.txt, the listed commands no table registers
// yet: one call signature of `invoke` per registered command, with its argument keys and types, so
// a misspelt command, a missing argument, an unknown key or a command the core does not answer
// fails the type check; the pending ones are typed on `invokePending` alone. And one typed call
// function per command, named after it (`getOrderListStock`). Run by the page's build and check
// scripts; the output is not kept in git.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const rowsFile = join(web, "..", "tests", "command", "command_rows.tsv");
const pendingFile = join(web, "..", "tests", "command", "pending_commands.txt");
const outFile = join(web, "src", "libraries", "commands.generated.ts");

/** The TypeScript type of a row's argument type, or null when the page gives nothing for it. */
export function tsType(type) {
  if (type === "NatsState") return null;
  if (type === "text" || /^text \(JSON of \w+\)$/.test(type)) return "string";
  if (/^(u?int(8|16|32|64)|number)$/.test(type)) return "number";
  if (type === "boolean") return "boolean";
  if (type === "list of text") return "string[]";
  if (/^list of (u?int(8|16|32|64)|numbers?)$/.test(type)) return "number[]";
  if (/^JSON \(.+\)$/.test(type)) return "unknown";
  throw new Error(`unknown argument type "${type}"`);
}

/** The rows of the file: name, kind and arguments ({key, type, optional}). */
export function parseRows(text) {
  const rows = [];
  const names = new Set();
  for (const [i, line] of text.split("\n").entries()) {
    if (line.trim() === "" || line.startsWith("#")) continue;
    const where = `${rowsFile}:${i + 1}`;
    const [name, kind, , args] = line.split("\t");
    if (!/^[a-z][a-z0-9_]*$/.test(name ?? "")) throw new Error(`${where}: bad command name "${name}"`);
    if (kind !== "sync" && kind !== "async") throw new Error(`${where}: bad kind "${kind}"`);
    if (args === undefined) throw new Error(`${where}: no arguments column`);
    if (names.has(name)) throw new Error(`${where}: ${name} listed twice`);
    names.add(name);
    const list = [];
    if (args !== "none") {
      for (const arg of args.split("; ")) {
        if (arg === "NatsState") continue;
        const m = /^(\w+):(.+?)(\?)?$/.exec(arg);
        if (!m) throw new Error(`${where}: bad argument "${arg}"`);
        let type;
        try {
          type = tsType(m[2]);
        } catch (e) {
          throw new Error(`${where}: ${e.message}`);
        }
        if (type !== null) list.push({ key: m[1], type, optional: m[3] === "?" });
      }
    }
    rows.push({ name, kind, args: list });
  }
  return rows;
}

/** The names of the pending list, checked against the rows (the C++ test checks them against the tables). */
export function parsePending(text, rows) {
  const listed = new Set(rows.map((r) => r.name));
  const out = new Set();
  for (const [i, line] of text.split("\n").entries()) {
    const name = line.trim();
    if (name === "" || name.startsWith("#")) continue;
    const where = `${pendingFile}:${i + 1}`;
    if (!listed.has(name)) throw new Error(`${where}: ${name} is not in the command list`);
    if (out.has(name)) throw new Error(`${where}: ${name} listed twice`);
    out.add(name);
  }
  return out;
}

const quoteKey = (key) => (/^[A-Za-z_$][\w$]*$/.test(key) ? key : JSON.stringify(key));

function signatures(rows, extra) {
  const out = [];
  for (const row of rows) {
    const fields = row.args.map((a) => `${quoteKey(a.key)}${a.optional ? "?" : ""}: ${a.type}${a.optional ? " | null" : ""}`);
    const required = row.args.some((a) => !a.optional);
    const args = fields.length ? `args${required ? "" : "?"}: { ${fields.join("; ")} } & UnreadKeys` : "args?: UnreadKeys";
    out.push(`  /** ${row.kind} */`);
    out.push(`  <T = unknown>(cmd: ${JSON.stringify(row.name)}, ${args}): Promise<T>;`);
  }
  out.push(...extra);
  // No command at all: a call signature no name can reach, which any invoke function still fits.
  if (out.length === 0) out.push("  (cmd: never): Promise<never>;");
  return out;
}

/** The call function's name of a command: "get_order_list_stock" as "getOrderListStock". */
export const callName = (name) => name.replace(/_([a-z0-9])/g, (_m, c) => c.toUpperCase());

// One function per row, its parameters the row's keys in reading order: a feature calls the core
// through these and writes a module of its own only for a call that computes something.
function calls(rows, via) {
  const out = [];
  for (const row of rows) {
    // An optional key may be left out only when no required one follows it.
    const lastRequired = row.args.findLastIndex((a) => !a.optional);
    const params = row.args.map((a, i) => (a.optional ? `${a.key}${i > lastRequired ? "?" : ""}: ${a.type} | null${i > lastRequired ? "" : " | undefined"}` : `${a.key}: ${a.type}`));
    const args = row.args.length ? `, { ${row.args.map((a) => a.key).join(", ")} }` : "";
    out.push(`/** \`${row.name}\` (${row.kind}) */`);
    out.push(`export const ${callName(row.name)} = <T = unknown>(${params.join(", ")}) => ${via}<T>(${JSON.stringify(row.name)}${args});`);
  }
  return out;
}

const union = (rows) => (rows.length ? rows.map((r) => JSON.stringify(r.name)).join(" | ") : "never");

/** The generated module; `pending` names the rows typed on `invokePending` instead of `invoke`. */
export function render(rows, pending = new Set()) {
  const registered = rows.filter((r) => !pending.has(r.name));
  const waiting = rows.filter((r) => pending.has(r.name));
  return [
    "// Generated by scripts/gen_commands.mjs from tests/command/command_rows.tsv and",
    "// tests/command/pending_commands.txt: do not edit.",
    `import { invoke, ${waiting.length ? "invokePending, " : ""}type InvokeArgs } from "./core";`,
    "",
    "/** Commands of the native plugins, outside the program's command table. */",
    "export type PluginCommand = `plugin:${string}|${string}`;",
    "",
    "/** Keys a command does not read: the page may send them (the command ignores them). */",
    "export type UnreadKeys = Record<string, unknown>;",
    "",
    "/** The program's commands, each with the arguments the page gives it. */",
    "export interface CommandInvoke {",
    ...signatures(registered, ["  <T = unknown>(cmd: PluginCommand, args?: InvokeArgs): Promise<T>;"]),
    "}",
    "",
    "export type CommandName = " + union(registered) + ";",
    "",
    "/** Listed commands no table registers yet: the core answers each with \"Command <name> not found\". */",
    "export interface PendingInvoke {",
    ...signatures(waiting, []),
    "}",
    "",
    "export type PendingCommandName = " + union(waiting) + ";",
    "",
    "// ---- one call per command; the pending ones through invokePending until a table registers them",
    "",
    ...calls(registered, "invoke"),
    ...calls(waiting, "invokePending"),
    "",
  ].join("\n");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    const rows = parseRows(readFileSync(rowsFile, "utf8"));
    const text = render(rows, parsePending(readFileSync(pendingFile, "utf8"), rows));
    mkdirSync(dirname(outFile), { recursive: true });
    let old = "";
    try {
      old = readFileSync(outFile, "utf8");
    } catch {
      // First run.
    }
    // An unchanged file keeps its time, so watchers and builds see no change.
    if (old !== text) writeFileSync(outFile, text);
  } catch (e) {
    console.error(`gen_commands: ${e.message}`);
    process.exit(1);
  }
}

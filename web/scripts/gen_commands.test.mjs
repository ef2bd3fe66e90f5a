import { describe, expect, it } from "vitest";

import { parsePending, parseRows, render, tsType } from "./gen_commands.mjs";

describe("the command wrappers' generator", () => {
  it.each([
    ["text", "string"],
    ["text (JSON of BuySellRequest)", "string"],
    ["uint64", "number"],
    ["int32", "number"],
    ["number", "number"],
    ["boolean", "boolean"],
    ["list of text", "string[]"],
    ["list of uint8", "number[]"],
    ["list of numbers", "number[]"],
    ["JSON (any value)", "unknown"],
    ["NatsState", null],
  ])("types %s as %s", (type, ts) => expect(tsType(type)).toBe(ts));

  it("reads names, kinds, keys, optional keys and the managed state the page does not give", () => {
    const rows = parseRows(
      "# name\tkind\tsubsystem\targuments\n" +
        "check_all_stock\tasync\t4\tnone\n" +
        "create_new_window\tsync\t3\twindowLabel:text; visible:boolean?\n" +
        "subscribe_x\tasync\t7\tpage:uint64; NatsState\n",
    );
    expect(rows).toEqual([
      { name: "check_all_stock", kind: "async", args: [] },
      {
        name: "create_new_window",
        kind: "sync",
        args: [
          { key: "windowLabel", type: "string", optional: false },
          { key: "visible", type: "boolean", optional: true },
        ],
      },
      { name: "subscribe_x", kind: "async", args: [{ key: "page", type: "number", optional: false }] },
    ]);
    const text = render(rows);
    expect(text).toContain('<T = unknown>(cmd: "create_new_window", args: { windowLabel: string; visible?: boolean | null } & UnreadKeys): Promise<T>;');
    expect(text).toContain('<T = unknown>(cmd: "check_all_stock", args?: UnreadKeys): Promise<T>;');
    expect(text).toContain('export type CommandName = "check_all_stock" | "create_new_window" | "subscribe_x";');
  });

  it.each([
    ["x\tasync\t1\tid:bytes", /unknown argument type "bytes"/],
    ["x\tlater\t1\tnone", /bad kind "later"/],
    ["x\tasync\t1", /no arguments column/],
    ["x\tasync\t1\tid text", /bad argument "id text"/],
    ["x\tasync\t1\tnone\nx\tsync\t1\tnone", /x listed twice/],
    ["Bad-Name\tasync\t1\tnone", /bad command name/],
  ])("refuses the row %j", (text, message) => expect(() => parseRows(text)).toThrow(message));

  it("types pending commands on invokePending alone and leaves them out of the command names", () => {
    const rows = parseRows("check_all_stock\tasync\t4\tnone\nget_alert\tasync\t9\tstockCode:text\n");
    const text = render(rows, parsePending("# not built yet\nget_alert\n", rows));
    const [registered, pending] = text.split("export interface PendingInvoke");
    expect(registered).toContain('(cmd: "check_all_stock", args?: UnreadKeys)');
    expect(registered).not.toContain("get_alert");
    expect(registered).toContain('export type CommandName = "check_all_stock";');
    expect(pending).toContain('(cmd: "get_alert", args: { stockCode: string } & UnreadKeys): Promise<T>;');
    expect(pending).toContain('export type PendingCommandName = "get_alert";');
    expect(render(rows, new Set(["check_all_stock", "get_alert"]))).toContain("export type CommandName = never;");
  });

  it("with no pending command, imports no invokePending and types its signature so that any invoke fits it", () => {
    const text = render(parseRows("check_all_stock\tasync\t4\tnone\n"), new Set());
    expect(text).toContain('import { invoke, type InvokeArgs } from "./core";');
    expect(text).toContain("  (cmd: never): Promise<never>;");
    expect(text).toContain("export type PendingCommandName = never;");
  });

  it("writes one call per command, its parameters the row's keys in order, the pending ones through invokePending", () => {
    const rows = parseRows(
      "check_all_stock\tasync\t4\tnone\n" +
        "create_new_window\tsync\t3\twindowLabel:text; visible:boolean?; url:text; frameless:boolean?\n" +
        "get_alert\tasync\t9\tstockCode:text\n",
    );
    const text = render(rows, new Set(["get_alert"]));
    expect(text).toContain('export const checkAllStock = <T = unknown>() => invoke<T>("check_all_stock");');
    // An optional key before a required one is passed as undefined; a last one may be left out.
    expect(text).toContain(
      'export const createNewWindow = <T = unknown>(windowLabel: string, visible: boolean | null | undefined, url: string, frameless?: boolean | null) => invoke<T>("create_new_window", { windowLabel, visible, url, frameless });',
    );
    expect(text).toContain('export const getAlert = <T = unknown>(stockCode: string) => invokePending<T>("get_alert", { stockCode });');
    expect(text).toContain('import { invoke, invokePending, type InvokeArgs } from "./core";');
  });

  it.each([
    ["nope\n", /nope is not in the command list/],
    ["get_alert\nget_alert\n", /get_alert listed twice/],
  ])("refuses the pending list %j", (text, message) =>
    expect(() => parsePending(text, [{ name: "get_alert", kind: "async", args: [] }])).toThrow(message),
  );
});

// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";

import { useDBPoolStore } from "./stores/db_pool_store";
import { createFakeCore } from "../libraries/core_fake";
import { getDatabase, sessionTableStorage } from "./database";

let uninstall: () => void = () => undefined;
afterEach(() => {
  uninstall();
  useDBPoolStore.setState({ DBConnectionPool: null });
  vi.restoreAllMocks();
});

it("opens the database once and keeps the session table rows with bound values", async () => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  const core = createFakeCore();
  uninstall = core.install();
  const rows = new Map<string, unknown>();
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  core.handle("plugin:sql|select", (a) => {
    const { values } = a as { values: string[] };
    return rows.has(values[0]) ? [{ content: rows.get(values[0]) }] : [];
  });
  core.handle("plugin:sql|execute", (a) => {
    const { query, values } = a as { query: string; values: unknown[] };
    if (query.startsWith("INSERT")) rows.set(values[0] as string, values[1]);
    else rows.delete(values[0] as string);
    return [1, 0];
  });

  expect(await sessionTableStorage.getItem("order_list_market_store")).toBeNull();
  await sessionTableStorage.setItem("order_list_market_store", '{"state":{"loading":false},"version":0}');
  expect(rows.get("order_list_market_store")).toEqual({ state: { loading: false }, version: 0 });
  expect(await sessionTableStorage.getItem("order_list_market_store")).toBe('{"state":{"loading":false},"version":0}');
  rows.set("as_text", '{"a":1}');
  expect(await sessionTableStorage.getItem("as_text")).toBe('{"a":1}');
  await sessionTableStorage.removeItem("order_list_market_store");
  expect(rows.has("order_list_market_store")).toBe(false);

  expect(core.calls.filter((c) => c.cmd === "get_db_url")).toHaveLength(1);
  const queries = core.calls.filter((c) => c.cmd.startsWith("plugin:sql|") && c.cmd !== "plugin:sql|load");
  expect(queries[0].args).toEqual({
    db: "sqlite:kovraplus.db",
    query: "SELECT content from session WHERE name = $1 LIMIT 1",
    values: ["order_list_market_store"],
  });
  expect((queries.at(-1)!.args as { query: string }).query).toBe("DELETE FROM session WHERE name = $1");
});

it("keeps no connection when the address or the open fails", async () => {
  const core = createFakeCore();
  uninstall = core.install();
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", () => {
    throw "unable to open database file";
  });
  await expect(getDatabase()).rejects.toBe("unable to open database file");
  expect(useDBPoolStore.getState().DBConnectionPool).toBeNull();
  core.handle("plugin:sql|load", () => "sqlite:kovraplus.db");
  await expect(getDatabase()).resolves.toBeTruthy();
  expect(useDBPoolStore.getState().DBConnectionPool).not.toBeNull();
});

// The window's connection to the local database, and a store storage kept in its session table.
import type { StateStorage } from "zustand/middleware";

import { useDBPoolStore } from "./stores/db_pool_store";
import { invoke } from "../libraries/core";
import { Database } from "../libraries/plugins/sql";

/** The kept connection, or a new one on the address get_db_url answers. Failures reach the caller. */
export async function getDatabase(): Promise<Database> {
  const kept = useDBPoolStore.getState().DBConnectionPool;
  if (kept) return kept;
  const url = await invoke<string>("get_db_url");
  const db = await Database.load(url);
  useDBPoolStore.getState().setDBConnectionPool(db);
  return db;
}

/** Persisted stores whose copy lives in the session table (name, content) instead of local storage. */
export const sessionTableStorage: StateStorage = {
  async getItem(name) {
    console.info("[getItem]", name);
    const db = await getDatabase();
    const rows = await db.select<Array<{ content?: unknown }>>("SELECT content from session WHERE name = $1 LIMIT 1", [
      name,
    ]);
    const content = rows[0]?.content;
    if (content === undefined || content === null || content === "") return null;
    // The SQL layer may give the JSON text back as text or as the value it holds.
    return typeof content === "string" ? JSON.stringify(JSON.parse(content)) : JSON.stringify(content);
  },
  async setItem(name, value) {
    console.info("[setItem]", name, value);
    // The store's state stands in memory whatever the write does; a failed write only goes unkept.
    try {
      const db = await getDatabase();
      await db.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", [name, JSON.parse(value)]);
    } catch (e: unknown) {
      console.error("[setItem] failed to keep", name, e);
    }
  },
  async removeItem(name) {
    console.info("[removeItem]", name);
    try {
      const db = await getDatabase();
      await db.execute("DELETE FROM session WHERE name = $1", [name]);
    } catch (e: unknown) {
      console.error("[removeItem] failed to remove", name, e);
    }
  },
};

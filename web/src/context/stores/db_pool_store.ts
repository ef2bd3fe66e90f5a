// The window's one connection to the local database (see context/database.ts).
import type { Database } from "../../libraries/plugins/sql";
import { pageStore } from "./store_kit";

export interface DBPoolState {
  DBConnectionPool: Database | null;
  setDBConnectionPool(db: Database | null): void;
}

export const useDBPoolStore = pageStore<DBPoolState>({ name: "db_pool_state" }, (set) => ({
  DBConnectionPool: null,
  setDBConnectionPool: (db) => set({ DBConnectionPool: db }),
}));

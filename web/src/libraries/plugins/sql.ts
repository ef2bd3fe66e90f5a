// The program's database file (plugin:sql). Values are always bound: $1, $2, ... (or ?) in the
// query, the values in order in `bindValues`. One statement per call.
import { invoke } from "../core";

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class Database {
  private constructor(readonly path: string) {}

  /** Opens the database at `path` (the address get_db_url answers). */
  static async load(path: string): Promise<Database> {
    const loaded = await invoke<string>("plugin:sql|load", { db: path });
    return new Database(loaded);
  }

  /** The rows, each an object of column name to value. */
  select<T = Record<string, unknown>[]>(query: string, bindValues: unknown[] = []): Promise<T> {
    return invoke<T>("plugin:sql|select", { db: this.path, query, values: bindValues });
  }

  async execute(query: string, bindValues: unknown[] = []): Promise<QueryResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>("plugin:sql|execute", {
      db: this.path,
      query,
      values: bindValues,
    });
    return { rowsAffected, lastInsertId };
  }

  async close(): Promise<boolean> {
    return invoke<boolean>("plugin:sql|close", { db: this.path });
  }
}

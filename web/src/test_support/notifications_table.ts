// A notifications table in memory behind the SQL plugin commands: the execute deletes the rows
// older than its bound timestamp, the select lists one user's rows.
import type { FakeCore } from "../libraries/core_fake";

export type NotificationRow = { title: string; body: string; timestamp: number; user_id: string };

export function notificationsTable(core: FakeCore, rows: NotificationRow[]) {
  const statements: Array<{ query: string; values: unknown[] }> = [];
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  core.handle("plugin:sql|execute", (a) => {
    const { query, values } = a as { query: string; values: number[] };
    statements.push({ query, values });
    const before = rows.length;
    rows.splice(0, rows.length, ...rows.filter((r) => !(r.timestamp < values[0])));
    return [before - rows.length, 0];
  });
  core.handle("plugin:sql|select", (a) => {
    const { query, values } = a as { query: string; values: unknown[] };
    statements.push({ query, values });
    return rows.filter((r) => r.user_id === values[0]);
  });
  return { rows, statements };
}

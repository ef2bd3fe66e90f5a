// The fund widgets' rows in the widgets table of the local database. Writes are not awaited by the
// store and a failed one is only logged: the store stays the truth for the session.
import { getDatabase } from "../database";
import type { WidgetRecord } from "./widget_record";

export interface WidgetTable {
  save(record: WidgetRecord, userId: string): void;
  remove(id: string, windowId: string, userId: string): void;
  removeByUser(windowId: string, userId: string): void;
  removePinRequired(userId: string): void;
  load(widgetUserId: string): Promise<WidgetRecord[]>;
}

const rowId = (id: string, userId: string) => `${id}|${userId.toUpperCase()}`;
const whole = (v: unknown) => {
  const n = Number.parseInt(String(v), 10);
  return Number.isFinite(n) ? n : 0;
};

function run(query: string, values: unknown[]): void {
  getDatabase()
    .then((db) => db.execute(query, values))
    .catch((e: unknown) => console.error("[widgets table]", e));
}

/** A table row back as a record: the id before "|", numbers read as whole numbers. */
export function recordFromRow(row: Record<string, unknown>): WidgetRecord {
  let item: unknown = undefined;
  if (typeof row.item_data === "string" && row.item_data !== "") {
    try {
      item = JSON.parse(row.item_data);
    } catch {
      item = row.item_data;
    }
  } else if (row.item_data !== null && row.item_data !== undefined) item = row.item_data;
  return {
    id: String(row.id ?? "").split("|")[0],
    label: String(row.label ?? ""),
    window_id: String(row.window_id ?? "main"),
    active: String(row.active) === "true",
    is_hidden: Number(row.is_hidden) === 1,
    is_max: Number(row.is_max) === 1,
    is_min: Number(row.is_min) === 1,
    is_pin_required: Number(row.is_pin_required) === 1,
    position_x: whole(row.position_x),
    position_y: whole(row.position_y),
    width: whole(row.width),
    height: whole(row.height),
    z_index: whole(row.z_index),
    user_id: String(row.user_id ?? ""),
    item_data: item,
  };
}

export const sqlWidgetTable: WidgetTable = {
  save(r, userId) {
    run(
      "INSERT OR REPLACE INTO widgets (id, active, height, is_hidden, is_max, is_min, is_pin_required, label, position_x, position_y, user_id, width, window_id, z_index, item_data) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
      [
        rowId(r.id, userId),
        String(r.active),
        String(r.height),
        r.is_hidden ? 1 : 0,
        r.is_max ? 1 : 0,
        r.is_min ? 1 : 0,
        r.is_pin_required ? 1 : 0,
        r.label,
        String(r.position_x),
        String(r.position_y),
        userId,
        String(r.width),
        r.window_id,
        r.z_index,
        JSON.stringify(r.item_data ?? {}),
      ],
    );
  },
  remove(id, windowId, userId) {
    run("DELETE FROM widgets WHERE id = $1 AND window_id = $2", [rowId(id, userId), windowId]);
  },
  removeByUser(windowId, userId) {
    run("DELETE FROM widgets WHERE window_id = $1 AND user_id = $2", [windowId, userId]);
  },
  removePinRequired(userId) {
    run("DELETE FROM widgets WHERE user_id = $1 AND is_pin_required = 1", [userId]);
  },
  async load(widgetUserId) {
    // The "T" and "M" accounts of one customer share the code before the last letter.
    const stem = widgetUserId.slice(0, -1);
    const db = await getDatabase();
    const rows = await db.select<Record<string, unknown>[]>(
      "SELECT * FROM widgets WHERE instr(user_id, $1) > 0 AND instr(id, $1) > 0",
      [stem],
    );
    return rows.map(recordFromRow);
  },
};

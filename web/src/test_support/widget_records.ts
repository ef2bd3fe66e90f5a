// Widget rows for tests: a visible, active widget of the stock account on the main window.
import type { WidgetRecord } from "../context/workspace/widget_record";

export const WIDGET_USER = "0012345T";

export function widgetRecord(id: string, fields: Partial<WidgetRecord> = {}): WidgetRecord {
  return {
    id,
    label: id,
    window_id: "main",
    position_x: 0,
    position_y: 0,
    width: 100,
    height: 100,
    z_index: 61,
    is_max: false,
    is_min: false,
    active: true,
    is_pin_required: false,
    is_hidden: false,
    user_id: WIDGET_USER,
    ...fields,
  };
}

/** A row of the widgets table as the database answers it: numbers and flags partly as text. */
export function storedWidgetRow(id: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: `${id}|${WIDGET_USER}`,
    label: "Order Book",
    window_id: "main",
    active: "true",
    is_hidden: 0,
    is_max: 0,
    is_min: 0,
    is_pin_required: 0,
    position_x: "12",
    position_y: "0",
    width: "380",
    height: "372",
    z_index: 61,
    user_id: WIDGET_USER,
    item_data: "{}",
    ...fields,
  };
}

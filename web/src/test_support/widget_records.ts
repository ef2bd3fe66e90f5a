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

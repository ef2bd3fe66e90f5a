// A widget on a canvas: the same fields as a row of the widgets table.
export interface WidgetRecord {
  id: string;
  label: string;
  window_id: string;
  position_x: number;
  position_y: number;
  width: number;
  height: number;
  z_index: number;
  is_max: boolean;
  is_min: boolean;
  active: boolean;
  is_pin_required: boolean;
  is_hidden: boolean;
  user_id?: string;
  item_data?: unknown;
}

/** The floor of every canvas's stacking order. */
export const BASE_Z_INDEX = 60;

export const isStockWidget = (id: string) => id.includes("stk");
export const isFundWidget = (id: string) => id.includes("mtl");

/** "stk" or "mtl": the part of an id before its first "-". */
export const widgetFamily = (id: string) => id.split("-")[0];

// A widget layout read back from the back end: its text is another machine's or another version's,
// so whatever of it cannot be drawn is left out and logged, and the rest is drawn.
import { isDrawnKind } from "../../components/widget/catalogue";
import type { WidgetRecord } from "./widget_record";

const NUMBERS = ["position_x", "position_y", "width", "height"] as const;

/** Why one entry of a layout cannot stand on a canvas, or null when it can. */
function entryProblem(entry: unknown): string | null {
  if (typeof entry !== "object" || entry === null || Array.isArray(entry)) return "not a widget record";
  const r = entry as Record<string, unknown>;
  if (typeof r.id !== "string" || r.id === "") return "no widget id";
  for (const key of NUMBERS) {
    if (typeof r[key] !== "number" || !Number.isFinite(r[key])) return `${r.id}: no ${key}`;
  }
  if (!isDrawnKind(r.id)) return `${r.id}: a widget kind this version does not know`;
  return null;
}

/** The widgets of a layout's JSON text that can be drawn; an unreadable text gives none. */
export function layoutFromText(text: string | null | undefined, source: string): WidgetRecord[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (e) {
    console.error(`[workspace] the layout of ${source} is no JSON; nothing of it is drawn`, e);
    return [];
  }
  if (!Array.isArray(parsed)) {
    console.error(`[workspace] the layout of ${source} is no list of widgets; nothing of it is drawn`);
    return [];
  }
  const drawn: WidgetRecord[] = [];
  for (const entry of parsed) {
    const problem = entryProblem(entry);
    if (problem) {
      console.warn(`[workspace] left out of ${source}: ${problem}`);
      continue;
    }
    const r = entry as WidgetRecord;
    drawn.push({
      ...r,
      label: typeof r.label === "string" ? r.label : r.id,
      window_id: typeof r.window_id === "string" && r.window_id ? r.window_id : "main",
      z_index: typeof r.z_index === "number" ? r.z_index : 0,
      is_max: r.is_max === true,
      is_min: r.is_min === true,
      active: r.active !== false,
      is_pin_required: r.is_pin_required === true,
      is_hidden: r.is_hidden === true,
    });
  }
  return drawn;
}

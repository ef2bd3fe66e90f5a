// What a kind's own "opened" event says of where the widget was opened from and for which stock.
import type { OpenRequestData } from "./widget_kind";

/** The entry point of an opening by its origin: a named origin, a widget of a named kind, else "Other". */
export function entryPoint(origin: string | undefined, names: Readonly<Record<string, string>>): string {
  if (!origin) return "Other";
  if (names[origin]) return names[origin];
  const kind = Object.keys(names).find((k) => k.startsWith("stk-") && origin.startsWith(k));
  return kind ? names[kind] : "Other";
}

/** The stock an opening asks for, "" when none. */
export function requestedStock(request: OpenRequestData): string {
  const code = (request.data as { stockCode?: unknown } | null | undefined)?.stockCode;
  return typeof code === "string" ? code : "";
}

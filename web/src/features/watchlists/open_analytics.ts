// The event of a new watchlist widget: where it was opened from, sent with the list it shows at its
// first named render. Widgets restored from a layout were not opened in this run and send none.
import type { OpenHooks } from "../../components/widget/widget_kind";
import { entryPoint } from "../../components/widget/open_events";

const WATCHLIST_ENTRY = { menu: "Menu_Quote_Watchlist", "stk-watchlist": "Watchlist_Plus_Button" };

const openings = new Map<string, string>();

export const watchlistOpened: OpenHooks["opened"] = (record, request) => {
  openings.set(record.id, entryPoint(request.origin, WATCHLIST_ENTRY));
};

/** The entry point of a widget opened in this run, once; undefined for any other. */
export function takeOpening(id: string): string | undefined {
  const entry = openings.get(id);
  openings.delete(id);
  return entry;
}

// The page events the order widgets send to themselves go to their own window only. A form's focus
// hand-back after its confirmation closes, sent to every window, moved the focus in another window's
// form, out of a confirmation the user had open there (and cleared a Simple Order's lots there); a
// Simple Order's confirmation request reached the ticket of the same id in another window.
import { emitTo } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";

/** To this window alone. */
export function tellThisWindow(event: string, payload?: unknown) {
  emitTo(currentWindowLabel(), event, payload).catch((e: unknown) => console.error(`[emit] ${event}`, e));
}

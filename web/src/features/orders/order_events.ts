// The page events the order widgets send. A form's focus hand-back after its confirmation closes
// goes to its own window only: sent to every window it moved the focus in another window's form,
// out of a confirmation the user had open there (and cleared a Simple Order's lots there).
import { emitTo } from "../../libraries/core";
import { currentWindowLabel } from "../../libraries/plugins/window";

/** To this window alone. */
export function tellThisWindow(event: string, payload?: unknown) {
  emitTo(currentWindowLabel(), event, payload).catch((e: unknown) => console.error(`[emit] ${event}`, e));
}

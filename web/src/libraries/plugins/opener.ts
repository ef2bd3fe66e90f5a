// Opening an address in the desktop's browser or mail program (plugin:opener). Only mailto:, tel:,
// http: and https: addresses are opened.
import { invoke } from "../core";

export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });

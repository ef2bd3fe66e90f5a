// Windows the page opens, and the site data of the web views (plugin:webview).
import { invoke } from "../core";
import { PageWindow } from "./window";

export interface WebviewWindowOptions {
  /** A path of the program's own page, such as "/stock". */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  decorations?: boolean;
  resizable?: boolean;
  visible?: boolean;
  focus?: boolean;
  maximized?: boolean;
}

/** Opens a window of the program's page; rejects with the reason when it cannot be made. */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions = {}): Promise<PageWindow> {
  await invoke<void>("plugin:webview|create_webview_window", { options: { ...options, label } });
  return new PageWindow(label);
}

export async function getWebviewWindowByLabel(label: string): Promise<PageWindow | null> {
  const labels = await invoke<string[]>("plugin:webview|get_all_webviews");
  return labels.includes(label) ? new PageWindow(label) : null;
}

/** Cookies, caches and local storage of every window go. */
export function clearAllBrowsingData(): Promise<void> {
  return invoke<void>("plugin:webview|clear_all_browsing_data");
}

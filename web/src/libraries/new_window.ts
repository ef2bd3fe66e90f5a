// Additional windows of the page ("sub-" windows): each shows the stock screen with widgets of its own.
import { invoke } from "./core";
import { createWebviewWindow } from "./plugins/webview";
import { getAllWindows, PageWindow } from "./plugins/window";

export interface NewWindowOptions {
  onCreated?: () => void;
  label?: string;
  fullScreen?: boolean;
}

export interface ScreenArea {
  width: number;
  height: number;
}

/** Full screen: the whole available area; otherwise half of it, at least 800 × 600, centred. */
export function newWindowSize(area: ScreenArea, fullScreen: boolean): { width: number; height: number; center: boolean } {
  if (fullScreen) return { width: area.width, height: area.height, center: false };
  return { width: Math.max(800, area.width / 2), height: Math.max(600, area.height / 2), center: true };
}

export async function createNewWindow({ onCreated, label, fullScreen = true }: NewWindowOptions = {}): Promise<string> {
  const name = label ?? `sub-${(await getAllWindows()).length}`;
  let dev = false;
  try {
    dev = (await invoke<boolean>("is_dev")) === true;
  } catch {
    dev = false;
  }
  const area = { width: window.screen?.availWidth || 1280, height: window.screen?.availHeight || 800 };
  const size = newWindowSize(area, fullScreen);
  // Heard before the window exists, so that an early end is not missed; the callback runs once more then.
  const stopHearing = await new PageWindow(name).onDestroyed(() => {
    stopHearing();
    onCreated?.();
  });
  try {
    await createWebviewWindow(name, {
      url: "/stock",
      title: `Kovra Plus Desktop ${dev ? "[DEV]" : ""} - ${name}`,
      width: size.width,
      height: size.height,
      center: size.center,
      maximized: fullScreen,
    });
    console.info(`Window ${name} created`);
    onCreated?.();
  } catch (e) {
    stopHearing();
    console.error(`Failed to create window ${name}`, e);
  }
  return name;
}

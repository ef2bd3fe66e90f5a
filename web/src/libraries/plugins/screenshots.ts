// Pictures of the program's own windows (plugin:screenshots). A capture is a PNG file in the
// application cache; read it with fs.readFile.
import { invoke } from "../core";

export interface ScreenshotableWindow {
  id: number;
  label: string;
  title: string;
  appName: string;
}

export const getScreenshotableWindows = () =>
  invoke<ScreenshotableWindow[]>("plugin:screenshots|get_screenshotable_windows");
/** The path of the PNG file. */
export const getWindowScreenshot = (id: number) => invoke<string>("plugin:screenshots|get_window_screenshot", { id });
export const clearScreenshots = () => invoke<void>("plugin:screenshots|clear_screenshots");

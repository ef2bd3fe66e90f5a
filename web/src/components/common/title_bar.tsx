import { platform } from "../../libraries/plugins/os";
import { getCurrentWindow } from "../../libraries/plugins/window";

/** A press on a drag strip moves the (frameless) window, as a title bar would. */
export function startWindowDrag(e: React.MouseEvent): void {
  if (e.button !== 0) return;
  getCurrentWindow()
    .startDragging()
    .catch(() => undefined);
}

/** The 32 px strip that moves a frameless window on macOS; other systems draw none. */
export function TitleBar({ os = platform() }: { os?: string }) {
  if (os !== "macos") return null;
  return <div data-testid="title-bar" onMouseDown={startWindowDrag} style={{ height: 32, width: "100%", flexShrink: 0 }} />;
}

// The frame of the screens before sign-in: a 40 px bar that moves the window (the windows have no
// native title bar), then the screen.
import { Outlet } from "react-router";

import { startWindowDrag } from "../common/title_bar";
import { platform } from "../../libraries/plugins/os";

export function NotAuthLayout({ os = platform() }: { os?: string }) {
  return (
    <div data-frame="NotAuthLayout" style={{ minHeight: "100vh", display: "flex", flexDirection: "column" }}>
      <div data-testid="drag-bar" onMouseDown={startWindowDrag} style={{ height: 40, background: "#0D0D0D", display: "flex", flexShrink: 0 }}>
        {os === "macos" && <div style={{ width: 64 }} />}
        <div style={{ flex: 1 }} />
        {os === "windows" && <div data-testid="window-buttons" style={{ width: 80 }} />}
      </div>
      <div style={{ flex: 1, position: "relative" }}>
        <Outlet />
      </div>
    </div>
  );
}

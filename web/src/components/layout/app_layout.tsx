// Stands in for the signed-in frame (tab strip, header, widget strip, footer) until it is built.
import { Outlet } from "react-router";

export function AppLayout() {
  return (
    <div data-frame="AppLayout" style={{ minHeight: "100vh" }}>
      <Outlet />
    </div>
  );
}

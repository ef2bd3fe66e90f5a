import { useEffect } from "react";

import { CoreCheckPanel } from "./core_check_panel";

export const PRODUCT_NAME = "Kovra Plus";

// The browser and window tests open the page with "?e2e=1" to drive the call module by hand.
function wantsCoreCheck(): boolean {
  return typeof window !== "undefined" && new URLSearchParams(window.location.search).get("e2e") === "1";
}

export function App() {
  // The window smoke test waits for this mark before it looks at the rendered page.
  useEffect(() => {
    document.body.dataset.ready = "1";
  }, []);

  return (
    <div
      className="size-full"
      style={{
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        minHeight: "100vh",
        background: "#1A1A1A",
        color: "#F2F2F2",
        fontSize: 32,
      }}
    >
      <h1 style={{ margin: 0, fontWeight: 600 }}>{PRODUCT_NAME}</h1>
      {wantsCoreCheck() && <CoreCheckPanel />}
    </div>
  );
}

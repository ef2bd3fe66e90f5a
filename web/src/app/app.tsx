import { useEffect } from "react";

export const PRODUCT_NAME = "Kovra Plus";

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
        alignItems: "center",
        justifyContent: "center",
        minHeight: "100vh",
        background: "#1A1A1A",
        color: "#F2F2F2",
        fontSize: 32,
      }}
    >
      <h1 style={{ margin: 0, fontWeight: 600 }}>{PRODUCT_NAME}</h1>
    </div>
  );
}

import "./common.css";

export function LoadingSpinner({ className, size = 40 }: { className?: string; size?: number }) {
  return (
    <div
      role="progressbar"
      aria-label="Loading"
      className={["kp-spinner", className].filter(Boolean).join(" ")}
      style={{ width: size, height: size }}
    />
  );
}

/** Covers its container: a dark layer with a spinner, or (invisible) only a small spinner at the bottom right. */
export function PageLoader({ invisible = false }: { invisible?: boolean }) {
  return (
    <div
      data-testid="page-loader"
      data-invisible={invisible ? "true" : "false"}
      style={{
        position: "absolute",
        inset: 0,
        display: "flex",
        alignItems: invisible ? "flex-end" : "center",
        justifyContent: invisible ? "flex-end" : "center",
        padding: invisible ? 12 : 0,
        background: invisible ? "transparent" : "rgba(0, 0, 0, 0.6)",
        zIndex: 50,
      }}
    >
      <LoadingSpinner size={invisible ? 24 : 40} />
    </div>
  );
}

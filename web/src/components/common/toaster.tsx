// The toast area of every window. sonner: its `expand` mode shows every toast at once instead of a
// collapsed stack, and its `toast.promise` kind follows a promise from loading to success or error.
import { Toaster as Sonner } from "sonner";

function ErrorIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" data-testid="toast-error-icon">
      <circle cx="12" cy="12" r="10" fill="#E0342B" />
      <path d="M8 8l8 8M16 8l-8 8" stroke="#fff" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}

export function Toaster() {
  return (
    <Sonner
      position="top-right"
      expand
      offset={{ top: 108, right: 8 }}
      style={{ zIndex: 99999 }}
      icons={{ error: <ErrorIcon /> }}
      toastOptions={{
        style: { background: "#FFFFFF", color: "#000000", border: "1px solid #4A4A4A", paddingRight: 50 },
        classNames: { title: "kp-toast-title" },
      }}
    />
  );
}

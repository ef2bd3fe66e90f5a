import type { ButtonHTMLAttributes, ReactNode } from "react";

import "./common.css";

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement>;

function RefreshIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M21 12a9 9 0 1 1-2.64-6.36" strokeLinecap="round" />
      <path d="M21 3v6h-6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function ViewIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z" />
      <circle cx="12" cy="12" r="3" />
    </svg>
  );
}

/** An orange-outlined icon button with an optional small label. */
export function ButtonIcon({ label, children, className, ...rest }: ButtonProps & { label?: ReactNode }) {
  return (
    <button type="button" className={["kp-icon-button", className].filter(Boolean).join(" ")} {...rest}>
      {children}
      {label !== undefined && <span style={{ fontSize: 11 }}>{label}</span>}
    </button>
  );
}

export function RefreshButton(props: ButtonProps) {
  return (
    <ButtonIcon title="Refresh" aria-label="Refresh" {...props}>
      <RefreshIcon />
    </ButtonIcon>
  );
}

export function ViewButton(props: ButtonProps) {
  return (
    <ButtonIcon title="View" aria-label="View" {...props}>
      <ViewIcon />
    </ButtonIcon>
  );
}

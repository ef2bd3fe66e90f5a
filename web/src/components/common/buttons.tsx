import type { ButtonHTMLAttributes, ReactNode } from "react";

import { Icon } from "./icons";
import "./common.css";

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement>;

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
      <Icon name="refresh" size={14} />
    </ButtonIcon>
  );
}

export function ViewButton(props: ButtonProps) {
  return (
    <ButtonIcon title="View" aria-label="View" {...props}>
      <Icon name="eye" size={14} />
    </ButtonIcon>
  );
}

/** Opens a table's Table View panel (its columns' order and visibility). */
export function TableViewButton(props: ButtonProps) {
  return (
    <ButtonIcon title="Table View" aria-label="Table View" {...props}>
      <Icon name="table-view" size={14} />
    </ButtonIcon>
  );
}

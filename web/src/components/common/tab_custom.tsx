import type { ButtonHTMLAttributes } from "react";

import "./common.css";

/** A tab of 12 px text; the selected one is orange with a 2 px orange top border. */
export function TabCustom_default({
  selected = false,
  className,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { selected?: boolean }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={selected}
      className={["kp-tab", className].filter(Boolean).join(" ")}
      {...rest}
    />
  );
}

// Tooltip, popover and multi-select for every widget, on the Radix primitives: they bring the
// focus handling, Esc and outside-click closing, and collision-aware placement in a portal, so a
// widget frame's overflow never clips them.
import * as RadixPopover from "@radix-ui/react-popover";
import * as RadixTooltip from "@radix-ui/react-tooltip";
import type { ReactNode } from "react";

import "./common.css";

type Side = "top" | "right" | "bottom" | "left";

/** A text shown next to its trigger while it is hovered or focused. */
export function Tooltip({ content, side = "top", children }: { content: ReactNode; side?: Side; children: ReactNode }) {
  return (
    <RadixTooltip.Provider delayDuration={300}>
      <RadixTooltip.Root>
        <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content className="kp-tooltip" side={side} sideOffset={4}>
            {content}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}

export interface PopoverProps {
  /** The element that opens it; it must take a ref (a button, say). */
  trigger: ReactNode;
  children: ReactNode;
  open?: boolean;
  onOpenChange?(open: boolean): void;
  side?: Side;
  label?: string;
}

/** A panel that opens from its trigger and closes on Esc or a click outside. */
export function Popover({ trigger, children, open, onOpenChange, side = "bottom", label }: PopoverProps) {
  return (
    <RadixPopover.Root open={open} onOpenChange={onOpenChange}>
      <RadixPopover.Trigger asChild>{trigger}</RadixPopover.Trigger>
      <RadixPopover.Portal>
        <RadixPopover.Content className="kp-overlay-popover" side={side} sideOffset={4} align="start" aria-label={label}>
          {children}
        </RadixPopover.Content>
      </RadixPopover.Portal>
    </RadixPopover.Root>
  );
}

export interface MultiSelectOption {
  value: string;
  label: string;
}

export interface MultiSelectProps {
  options: readonly MultiSelectOption[];
  value: readonly string[];
  onChange(value: string[]): void;
  /** The trigger's text while nothing is chosen. */
  placeholder?: string;
  label: string;
}

/** What a multi-select's trigger says: the chosen labels in option order, else the placeholder. */
export function multiSelectSummary(options: readonly MultiSelectOption[], value: readonly string[], placeholder = ""): string {
  const chosen = options.filter((o) => value.includes(o.value));
  return chosen.length ? chosen.map((o) => o.label).join(", ") : placeholder;
}

/** `value` with `option` added or taken out, in the options' order. */
export function toggledValue(options: readonly MultiSelectOption[], value: readonly string[], option: string): string[] {
  const next = new Set(value);
  if (next.has(option)) next.delete(option);
  else next.add(option);
  return options.map((o) => o.value).filter((v) => next.has(v));
}

/** A list of options in a popover, any number of them chosen. */
export function MultiSelect({ options, value, onChange, placeholder = "", label }: MultiSelectProps) {
  return (
    <Popover
      label={label}
      trigger={
        <button type="button" className="kp-multi-select" aria-label={label} aria-haspopup="listbox">
          {multiSelectSummary(options, value, placeholder)}
        </button>
      }
    >
      <div role="listbox" aria-multiselectable="true" aria-label={label}>
        {options.map((o) => {
          const selected = value.includes(o.value);
          return (
            <div
              key={o.value}
              role="option"
              aria-selected={selected}
              tabIndex={0}
              className="kp-multi-select-option"
              onClick={() => onChange(toggledValue(options, value, o.value))}
              onKeyDown={(e) => {
                if (e.key !== " " && e.key !== "Enter") return;
                e.preventDefault();
                onChange(toggledValue(options, value, o.value));
              }}
            >
              <input type="checkbox" readOnly tabIndex={-1} checked={selected} aria-hidden="true" /> {o.label}
            </div>
          );
        })}
      </div>
    </Popover>
  );
}

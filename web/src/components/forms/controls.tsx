// Small form controls with the page's one look.
import { useEffect, useRef, type ChangeEvent, type ComponentProps, type InputHTMLAttributes, type MouseEvent } from "react";

import { capitalizeFirstLetter } from "../../libraries/format";
import { PickList } from "./pick_list";
import "./forms.css";

export interface RadioProps {
  id?: string;
  name?: string;
  label?: string;
  checked?: boolean;
  disabled?: boolean;
  onClick?: (e: MouseEvent<HTMLInputElement>) => void;
  onChange?: (e: ChangeEvent<HTMLInputElement>) => void;
  value?: string;
  labelCapitalized?: boolean;
  textClass?: string;
}

export function Radio({ id, name, label, checked, disabled, onClick, onChange, value, labelCapitalized, textClass }: RadioProps) {
  return (
    <label className="kp-radio" htmlFor={id}>
      <input
        id={id}
        type="radio"
        name={name}
        value={value}
        checked={checked}
        disabled={disabled}
        onClick={onClick}
        onChange={onChange}
        style={{ position: "absolute", opacity: 0, width: 0, height: 0 }}
      />
      <span className="kp-radio-dot" aria-hidden>
        {checked && <span />}
      </span>
      <span className={textClass}>{labelCapitalized && label ? capitalizeFirstLetter(label) : label}</span>
    </label>
  );
}

export function Checkbox(props: ComponentProps<"input">) {
  return <input type="checkbox" {...props} style={{ accentColor: "#f47d20", ...props.style }} />;
}

/** A box that shows the mixed state while not ticked and `indeterminate` is set. */
export function IndeterminateCheckbox({ indeterminate, ...rest }: InputHTMLAttributes<HTMLInputElement> & { indeterminate?: boolean }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = !rest.checked && !!indeterminate;
  }, [indeterminate, rest.checked]);
  return <Checkbox ref={ref} {...rest} />;
}

export function InputToggle({
  checked,
  onChange,
  hideStatus,
  disabled,
  label,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  hideStatus?: boolean;
  disabled?: boolean;
  label?: string;
}) {
  return (
    <button type="button" role="switch" aria-checked={checked} aria-label={label} disabled={disabled} className="kp-toggle" onClick={() => onChange(!checked)}>
      <span className="kp-toggle-track" data-on={checked} />
      {!hideStatus && <span>{checked ? "On" : "Off"}</span>}
    </button>
  );
}

export function InputToggleRectangle({ checked, onChange, disabled }: { checked: boolean; onChange: (next: boolean) => void; disabled?: boolean }) {
  return (
    <span className="kp-toggle-rect" role="group">
      <button type="button" aria-pressed={!checked} disabled={disabled} onClick={() => checked && onChange(false)}>
        OFF
      </button>
      <button type="button" aria-pressed={checked} disabled={disabled} onClick={() => !checked && onChange(true)}>
        ON
      </button>
    </span>
  );
}

/** An inline text field without border or background; focusing selects its text. */
export function BorderlessInput(props: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      {...props}
      className={["kp-borderless", props.className].filter(Boolean).join(" ")}
      onFocus={(e) => {
        e.currentTarget.select();
        props.onFocus?.(e);
      }}
    />
  );
}

export interface SelectItem {
  value: string;
  label: string;
}

export function Select({
  items,
  value,
  onChange,
  placeholder = "Select",
  className,
  isClearable,
  disabled,
  name,
}: {
  items: SelectItem[];
  value?: string | null;
  onChange?: (item: SelectItem | null) => void;
  placeholder?: string;
  className?: string;
  isClearable?: boolean;
  disabled?: boolean;
  name?: string;
}) {
  const options = [...(isClearable ? [{ value: "", label: placeholder }] : []), ...items.map((i) => ({ value: i.value, label: capitalizeFirstLetter(i.label) }))];
  return (
    <PickList
      name={name}
      className={className}
      style={className ? undefined : { width: 185 }}
      options={options}
      value={value ?? ""}
      placeholder={placeholder}
      disabled={disabled}
      onChange={(v) => onChange?.(items.find((i) => i.value === v) ?? null)}
    />
  );
}

/** A 24 px select with a label, a chevron or an orange magnifier, and optional separator lines. */
export function SelectOptions({
  label,
  options,
  indicator = "DropdownIndicator",
  hasSeparator = false,
  value,
  onChange,
}: {
  label?: string;
  options: SelectItem[];
  indicator?: "DropdownIndicator" | "SearchIndicator";
  hasSeparator?: boolean;
  value?: string | null;
  onChange?: (item: SelectItem | null) => void;
}) {
  return (
    <span className="kp-select-options" data-indicator={indicator} style={{ display: "inline-flex", alignItems: "center", gap: 4, height: 24, background: "#313131", fontSize: 12 }}>
      {label && <span>{label}</span>}
      <PickList
        label={label}
        className={hasSeparator ? "kp-select-separated" : undefined}
        style={{ background: "#313131", border: "none" }}
        options={options}
        value={value ?? ""}
        placeholder={options.length === 0 ? "No options" : ""}
        onChange={(v) => onChange?.(options.find((o) => o.value === v) ?? null)}
      />
    </span>
  );
}

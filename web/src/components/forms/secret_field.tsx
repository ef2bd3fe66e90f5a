// A labelled secret field (a PIN, a password, a code) with an eye button that shows or hides it, and
// the small red message under a field. The value lives in the form that registers it, nowhere else.
import { useState } from "react";
import type { UseFormRegisterReturn } from "react-hook-form";

import { Icon } from "../common/icons";
import "./forms.css";

export const noAuto = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;

export function FieldError({ error }: { error?: string }) {
  return error ? <p className="kp-field-error">{error}</p> : null;
}

export interface SecretFieldProps {
  id: string;
  label: string;
  error?: string;
  reg: UseFormRegisterReturn;
  placeholder: string;
  maxLength?: number;
  /** Given: shown or hidden together with other fields by the caller. */
  shown?: boolean;
  onToggle?: () => void;
}

export function SecretField(props: SecretFieldProps) {
  const [own, setOwn] = useState(false);
  const shown = props.shown ?? own;
  const toggle = props.onToggle ?? (() => setOwn((v) => !v));
  return (
    <div className="kp-form-row">
      <label htmlFor={props.id} className="kp-form-label">
        {props.label}
      </label>
      <div className="kp-field kp-left">
        <input id={props.id} type={shown ? "text" : "password"} maxLength={props.maxLength} placeholder={props.placeholder} {...noAuto} {...props.reg} />
        <button type="button" className="kp-field-eye" aria-label={`show ${props.label}`} onClick={toggle}>
          <Icon name={shown ? "eye-slash" : "eye"} size={14} />
        </button>
      </div>
      <FieldError error={props.error} />
    </div>
  );
}

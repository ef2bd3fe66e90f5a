// The page's number fields: the current one (`new_input_number_default`) and the older
// `InputNumber` that some forms still bind through the form library's register.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import type { UseFormRegister } from "react-hook-form";

import { toThousandFormat } from "../../libraries/format";
import {
  acceptsDecimalKey,
  caretAfterReformat,
  formatFieldValue,
  readTypedNumber,
  stepDown,
  stepUp,
  withinLimits,
  type Stepper,
} from "./number_rules";
import "./forms.css";

export interface NewInputNumberProps {
  value?: number;
  onChange?: (value: number) => void;
  suffixValue?: string;
  enableDecimal?: boolean;
  decimalPoint?: number;
  useClearButton?: boolean;
  disabled?: boolean;
  readOnly?: boolean;
  /** The input's id, for a label outside the field. */
  id?: string;
  name?: string;
  placeholder?: string;
  leftElem?: ReactNode;
  rightElem?: ReactNode;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
  onClick?: (e: MouseEvent<HTMLInputElement>) => void;
  min?: number;
  max?: number;
  useArrowStepper?: boolean;
  stepper?: Stepper;
  showPlusMinusButton?: boolean;
  debounceInput?: boolean;
  debounceDelay?: number;
  leftAlign?: boolean;
}

/**
 * The caret and selection of a field whose typed text is shown reformatted (thousands grouped):
 * a rewritten value would put the caret at the end, where the next key typed would land. `typed`
 * gives the caret back after the same digits once the new text is drawn, and `focusPress`/`release`
 * keep the whole text selected after a click that focuses the field (the engine's own handling
 * of the press would leave a caret where the pointer was, before a shown "0" say).
 */
function useFieldCaret() {
  const box = useRef<HTMLInputElement>(null);
  const caret = useRef<{ text: string; at: number } | null>(null);
  const pressedToFocus = useRef(false);
  const place = (el: HTMLInputElement, want: { text: string; at: number }) => {
    if (el.ownerDocument.activeElement === el && el.value === want.text) el.setSelectionRange(want.at, want.at);
  };
  // Once the new text is drawn; a caret asked for goes with that one drawing only.
  useLayoutEffect(() => {
    const want = caret.current;
    caret.current = null;
    if (box.current && want) place(box.current, want);
  });
  return {
    box,
    /** After a key: `shown` replaces the field's text, `drawn` is the text drawn before the key. */
    typed(el: HTMLInputElement, shown: string, drawn: string) {
      const want = { text: shown, at: caretAfterReformat(el.value, el.selectionStart ?? el.value.length, shown) };
      if (shown === el.value) return;
      // The same text as drawn: nothing is drawn again, and the engine's value is put back as the
      // key's event ends; the caret follows right after it.
      if (shown === drawn) queueMicrotask(() => place(el, want));
      else caret.current = want;
    },
    focusPress(el: HTMLInputElement) {
      pressedToFocus.current = el.ownerDocument.activeElement !== el;
    },
    release(e: MouseEvent<HTMLInputElement>) {
      if (!pressedToFocus.current) return;
      pressedToFocus.current = false;
      e.preventDefault();
      e.currentTarget.select();
    },
  };
}

/** With a currency code and decimals the value reads as an amount ("Rp 1.250,5"). */
function shownText(value: number, suffixValue?: string, enableDecimal?: boolean, decimalPoint = 2) {
  if (suffixValue && enableDecimal) {
    const text = formatFieldValue(value, true, decimalPoint);
    return `${suffixValue} ${text}`;
  }
  return formatFieldValue(value, enableDecimal, decimalPoint);
}

export function NewInputNumber({
  value = 0,
  onChange,
  suffixValue,
  enableDecimal = false,
  decimalPoint = 2,
  useClearButton = false,
  disabled = false,
  readOnly = false,
  id,
  name,
  placeholder = "0",
  leftElem,
  rightElem,
  onKeyDown,
  onClick,
  min,
  max,
  useArrowStepper = false,
  stepper,
  showPlusMinusButton = false,
  debounceInput = false,
  debounceDelay = 500,
  leftAlign = false,
}: NewInputNumberProps) {
  const [current, setCurrent] = useState(value);
  const [text, setText] = useState(() => shownText(value, suffixValue, enableDecimal, decimalPoint));
  const caret = useFieldCaret();
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const focused = useRef(false);
  // The value the owner last heard of: a pending report back to it is dropped, not sent.
  const reported = useRef(value);

  useEffect(() => {
    reported.current = value;
    setCurrent(value);
    if (!focused.current) setText(shownText(value, suffixValue, enableDecimal, decimalPoint));
  }, [value, suffixValue, enableDecimal, decimalPoint]);
  useEffect(() => () => {
    if (pending.current) clearTimeout(pending.current);
  }, []);

  const cancelPending = () => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
  };

  const report = (next: number) => {
    reported.current = next;
    onChange?.(next);
  };

  /** Offers a new value: refused outside the limits, nothing reported when the owner has it already. */
  const offer = (next: number, nextText?: string) => {
    if (!withinLimits(next, min, max)) return false;
    setCurrent(next);
    setText(nextText ?? shownText(next, suffixValue, enableDecimal, decimalPoint));
    cancelPending();
    if (next === reported.current) return true;
    if (debounceInput) pending.current = setTimeout(() => report(next), debounceDelay);
    else report(next);
    return true;
  };

  const step = (direction: "up" | "down") => offer(direction === "up" ? stepUp(current, stepper) : stepDown(current, stepper));
  const locked = disabled || readOnly;

  return (
    <div className={`kp-field${leftAlign ? " kp-left" : ""}`}>
      {showPlusMinusButton && (
        <button type="button" className="kp-step-button" aria-label="Decrease" disabled={locked} onClick={() => step("down")}>
          −
        </button>
      )}
      {leftElem}
      <input
        ref={caret.box}
        id={id}
        name={name}
        inputMode={enableDecimal ? "decimal" : "numeric"}
        value={text}
        placeholder={placeholder}
        disabled={disabled}
        readOnly={readOnly}
        onClick={onClick}
        onMouseDown={(e) => caret.focusPress(e.currentTarget)}
        onMouseUp={caret.release}
        onFocus={(e) => {
          focused.current = true;
          e.currentTarget.select();
        }}
        onBlur={() => {
          focused.current = false;
          if (text.trim() === "") offer(0);
          else offer(readTypedNumber(text, enableDecimal, decimalPoint).value);
          setText((t) => (t.trim() === "" ? shownText(0, suffixValue, enableDecimal, decimalPoint) : shownText(readTypedNumber(t, enableDecimal, decimalPoint).value, suffixValue, enableDecimal, decimalPoint)));
        }}
        onChange={(e) => {
          const typed = suffixValue ? e.target.value.replace(suffixValue, "") : e.target.value;
          const read = readTypedNumber(typed, enableDecimal, decimalPoint);
          const el = e.target;
          if (offer(read.value, read.text)) caret.typed(el, read.text, text);
        }}
        onKeyDown={(e) => {
          if (useArrowStepper && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
            e.preventDefault();
            step(e.key === "ArrowUp" ? "up" : "down");
          }
          onKeyDown?.(e);
        }}
      />
      {useClearButton && !locked && (
        <button type="button" className="kp-clear-button" aria-label="Clear" onClick={() => offer(0)}>
          ×
        </button>
      )}
      {rightElem}
      {showPlusMinusButton && (
        <button type="button" className="kp-step-button" aria-label="Increase" disabled={locked} onClick={() => step("up")}>
          +
        </button>
      )}
    </div>
  );
}

/** The name the forms import this field under. */
export { NewInputNumber as new_input_number_default };

export interface InputNumberProps {
  bindValue?: string;
  placeHolder?: string;
  suffixValue?: string;
  inputName?: string;
  disabled?: boolean;
  onChangeInput?: (value: number | string) => void;
  register?: UseFormRegister<Record<string, unknown>>;
  onFocusInput?: () => void;
  enableDecimal?: boolean;
  textAlignment?: "left" | "right" | "center";
  readOnly?: boolean;
  useClearButton?: boolean;
}

export function InputNumber({
  bindValue = "",
  placeHolder = "0",
  suffixValue,
  inputName = "number",
  disabled,
  onChangeInput,
  register,
  onFocusInput,
  enableDecimal = false,
  textAlignment = "right",
  readOnly,
  useClearButton,
}: InputNumberProps) {
  const [text, setText] = useState(bindValue);
  useEffect(() => setText(bindValue), [bindValue]);
  const caret = useFieldCaret();
  const registered = register?.(inputName);

  /** The text a typed one is shown as, and what the owner hears. */
  const shown = (typed: string): [string, number | string] => {
    if (!register) return [typed, readTypedNumber(typed).value];
    if (enableDecimal) {
      const cleaned = typed.replace(/[^0-9,.]/g, "");
      if (cleaned === "") return ["", 0];
      const read = readTypedNumber(cleaned, true, 20);
      return [read.text, read.value];
    }
    const digits = typed.replace(/\D/g, "");
    return [digits === "" ? "" : `${toThousandFormat(Number(digits))}${suffixValue ? ` ${suffixValue}` : ""}`, digits];
  };
  const change = (el: HTMLInputElement) => {
    const [next, heard] = shown(el.value);
    caret.typed(el, next, text);
    setText(next);
    onChangeInput?.(heard);
  };

  return (
    <div className="kp-field">
      <input
        {...registered}
        ref={(el) => {
          caret.box.current = el;
          registered?.ref(el);
        }}
        name={inputName}
        value={text}
        placeholder={placeHolder}
        disabled={disabled}
        readOnly={readOnly}
        style={{ textAlign: textAlignment }}
        onKeyDown={(e) => {
          if (!register || !enableDecimal) return;
          const caret = e.currentTarget.selectionStart ?? text.length;
          if (!acceptsDecimalKey(text, e.key, caret)) e.preventDefault();
        }}
        onFocus={() => {
          if (text === "0") setText("");
          if (onFocusInput) {
            setText("");
            onFocusInput();
          }
        }}
        onChange={(e) => {
          void registered?.onChange(e);
          change(e.target);
        }}
      />
      {useClearButton && (
        <button
          type="button"
          className="kp-clear-button"
          aria-label="Clear"
          onClick={() => {
            setText("");
            onChangeInput?.(0);
          }}
        >
          ×
        </button>
      )}
    </div>
  );
}

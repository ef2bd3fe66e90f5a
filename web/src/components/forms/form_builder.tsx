// Lays out labelled form fields from a list of descriptions, bound to the form library.
import type { ReactNode } from "react";
import { Controller, type Control, type ControllerRenderProps, type FieldValues, type Path } from "react-hook-form";

import { DayDatePicker } from "../pickers/day_date_picker";
import type { DisabledDays } from "../pickers/date_rules";
import { Radio, Select, type SelectItem } from "./controls";
import { NewInputNumber, type NewInputNumberProps } from "./input_number";
import "./forms.css";

export interface FieldDescription {
  fieldName: string;
  hidden?: boolean;
  required?: boolean;
  noLabel?: boolean;
  label?: { text?: string; className?: string; customLabel?: (text: string) => ReactNode };
  input: {
    type: "number" | "text" | "textarea" | "select" | "custom" | "date" | "radio";
    disabled?: boolean;
    readOnly?: boolean;
    numberProps?: Omit<NewInputNumberProps, "value" | "onChange"> & {
      onChangeInput?: (value: number) => void;
      placeHolder?: string;
    };
    textProps?: { className?: string; placeholder?: string };
    textAreaProps?: { lines?: number; className?: string; placeholder?: string };
    selectProps?: {
      items: SelectItem[];
      placeholder?: string;
      className?: string;
      onChange?: (item: SelectItem | null) => void;
      isClearable?: boolean;
    };
    customProps?: { elem: (field: ControllerRenderProps<FieldValues, string>) => ReactNode };
    dateProps?: { disabled?: DisabledDays };
    radioProps?: { items: Array<{ value: string; label: string }>; onChange?: (value: string) => void };
  };
}

export interface FormBuilderProps<T extends FieldValues = FieldValues> {
  formId: string;
  fields: FieldDescription[];
  columnCount?: number;
  columnWidth?: string[];
  inputWidth?: string;
  labelWidth?: string;
  control: Control<T>;
}

function FieldControl({ formId, field, bound }: { formId: string; field: FieldDescription; bound: ControllerRenderProps<FieldValues, string> }) {
  const { input } = field;
  switch (input.type) {
    case "number": {
      const { onChangeInput, placeHolder, ...rest } = input.numberProps ?? {};
      return (
        <NewInputNumber
          {...rest}
          name={field.fieldName}
          placeholder={placeHolder ?? rest.placeholder}
          disabled={input.disabled}
          readOnly={input.readOnly}
          value={Number(bound.value) || 0}
          onChange={(v) => {
            bound.onChange(v);
            onChangeInput?.(v);
          }}
        />
      );
    }
    case "text":
      return (
        <div className="kp-field">
          <input
            name={field.fieldName}
            className={input.textProps?.className}
            placeholder={input.textProps?.placeholder}
            disabled={input.disabled}
            readOnly={input.readOnly}
            value={(bound.value as string) ?? ""}
            onChange={(e) => bound.onChange(e.target.value)}
            onBlur={bound.onBlur}
          />
        </div>
      );
    case "textarea":
      return (
        <div className="kp-field" style={{ height: "auto" }}>
          <textarea
            name={field.fieldName}
            rows={input.textAreaProps?.lines}
            className={input.textAreaProps?.className}
            placeholder={input.textAreaProps?.placeholder}
            disabled={input.disabled}
            readOnly={input.readOnly}
            style={{ textAlign: "left" }}
            value={(bound.value as string) ?? ""}
            onChange={(e) => bound.onChange(e.target.value)}
          />
        </div>
      );
    case "select":
      return (
        <Select
          name={field.fieldName}
          items={input.selectProps?.items ?? []}
          placeholder={input.selectProps?.placeholder}
          className={input.selectProps?.className ?? "kp-select-default"}
          isClearable={input.selectProps?.isClearable}
          disabled={input.disabled}
          value={(bound.value as string) ?? null}
          onChange={(item) => {
            bound.onChange(item?.value ?? null);
            input.selectProps?.onChange?.(item);
          }}
        />
      );
    case "custom":
      return <>{input.customProps?.elem(bound)}</>;
    case "date":
      return (
        <DayDatePicker
          mode="single"
          hasIcon={false}
          disabled={input.disabled}
          disabledDay={input.dateProps?.disabled}
          value={(bound.value as Date | undefined) ?? new Date()}
          onChange={(v) => bound.onChange(v)}
          inputProps={{ style: { textAlign: "right" } }}
        />
      );
    case "radio":
      return (
        <span style={{ display: "inline-flex", gap: 8 }}>
          {(input.radioProps?.items ?? []).map((item) => (
            <Radio
              key={item.value}
              id={`${formId}-${field.fieldName}-${item.value}`}
              name={`${field.fieldName}-${formId}`}
              label={item.label}
              value={item.value}
              disabled={input.disabled}
              checked={bound.value === item.value}
              onChange={() => {
                bound.onChange(item.value);
                input.radioProps?.onChange?.(item.value);
              }}
            />
          ))}
        </span>
      );
  }
}

export function FormBuilder<T extends FieldValues>({
  formId,
  fields,
  columnCount = 1,
  columnWidth,
  inputWidth = "1fr",
  labelWidth = "141px",
  control,
}: FormBuilderProps<T>) {
  return (
    <div
      id={formId}
      className="kp-form-grid"
      style={{ gridTemplateColumns: columnWidth ? columnWidth.join(" ") : `repeat(${columnCount}, 1fr)` }}
    >
      {fields
        .filter((f) => !f.hidden)
        .map((f) => {
          const text = f.label?.text ?? "";
          return (
            <div key={f.fieldName} className="kp-form-cell" style={{ gridTemplateColumns: f.noLabel ? inputWidth : `${labelWidth} ${inputWidth}` }}>
              {!f.noLabel && (
                <label className={["kp-form-label", f.label?.className].filter(Boolean).join(" ")} htmlFor={`${formId}-${f.fieldName}`}>
                  {f.label?.customLabel ? f.label.customLabel(text) : text}
                  {f.required && <span className="kp-required">*</span>}
                </label>
              )}
              <Controller
                name={f.fieldName as Path<T>}
                control={control}
                render={({ field }) => <FieldControl formId={formId} field={f} bound={field as unknown as ControllerRenderProps<FieldValues, string>} />}
              />
            </div>
          );
        })}
    </div>
  );
}

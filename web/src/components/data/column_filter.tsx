// The filter of one column: a choice of its values, or a text that filters once typing pauses.
import { useEffect, useEffectEvent, useRef, useState } from "react";

import { Icon } from "../common/icons";
import { OutsideClickDetector } from "../common/outside_click_detector";
import { cellValue, filterChoices, type ColumnDef } from "./table_model";

const FILTER_DELAY_MS = 500;

export function ColumnFilter<Row>(props: {
  def: ColumnDef<Row>;
  id: string;
  rows: Row[];
  value: string;
  width: number;
  resetKey: number;
  onChange(value: string): void;
  onSettled(text: string): void;
}) {
  const { def, rows, value, onChange, onSettled } = props;
  const [open, setOpen] = useState(false);
  const [text, setText] = useState(value);
  const touched = useRef(false);
  // A reset takes the value the table holds then; typing waits for a pause before it counts.
  const reset = useEffectEvent(() => {
    setText(value);
    touched.current = false;
  });
  useEffect(() => reset(), [props.resetKey]);
  const settle = useEffectEvent((typed: string) => {
    if (touched.current && !def.filterSelect && typed !== "") onSettled(typed);
  });
  useEffect(() => {
    const t = setTimeout(() => settle(text), FILTER_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);
  const firstValue = rows.length > 0 ? cellValue(rows[0], def) : undefined;
  return (
    <span style={{ position: "relative" }}>
      <button
        type="button"
        aria-label={`Filter ${props.id}`}
        className={`kp-filter-button${value ? " kp-active" : ""}`}
        onClick={(e) => {
          e.stopPropagation();
          setOpen((o) => !o);
        }}
      >
        <Icon name="filter" size={10} />
      </button>
      {open && (
        <OutsideClickDetector onOutsideClick={() => setOpen(false)}>
          <div className="kp-popover" style={{ width: props.width, right: 0 }} onClick={(e) => e.stopPropagation()}>
            {def.filterSelect ? (
              [{ value: "", label: "all" }, ...filterChoices(rows, def)].map((c) => (
                <button
                  key={c.value || "__all"}
                  type="button"
                  className={`kp-choice${value.toLowerCase() === c.value.toLowerCase() ? " kp-active" : ""}`}
                  onClick={() => onChange(c.value)}
                >
                  {c.label}
                </button>
              ))
            ) : (
              <input
                autoFocus
                placeholder="Input Filter"
                type={typeof firstValue === "number" ? "number" : "text"}
                value={text}
                style={{ width: "100%" }}
                onChange={(e) => {
                  touched.current = true;
                  setText(e.target.value);
                  onChange(e.target.value);
                }}
              />
            )}
          </div>
        </OutsideClickDetector>
      )}
    </span>
  );
}

// The page's own drop-down list, in place of the engine's <select>: the list is drawn by the page
// in a layer over everything, so it opens on a click wherever the page runs (the real window's
// engine draws a <select>'s list as a popup window of its own, which a display without a window
// manager never shows), and no frame's overflow clips it.
import { useEffect, useId, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";

import "./forms.css";

export interface PickOption {
  value: string;
  label: string;
  /** Options of one group follow each other under the group's name. */
  group?: string;
}

export interface PickListProps {
  options: readonly PickOption[];
  value: string;
  onChange(value: string): void;
  label?: string;
  /** Shown while no option holds the value. */
  placeholder?: string;
  className?: string;
  style?: CSSProperties;
  disabled?: boolean;
  name?: string;
}

const LIST_HEIGHT = 240;

interface Place {
  left: number;
  minWidth: number;
  top?: number;
  bottom?: number;
}

function placeUnder(trigger: HTMLElement): Place {
  const r = trigger.getBoundingClientRect();
  const room = window.innerHeight - r.bottom;
  // Above the trigger when the list would not fit under it and there is more room above.
  if (room < LIST_HEIGHT && r.top > room) return { left: r.left, minWidth: r.width, bottom: window.innerHeight - r.top };
  return { left: r.left, minWidth: r.width, top: r.bottom };
}

export function PickList({ options, value, onChange, label, placeholder = "", className, style, disabled, name }: PickListProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [place, setPlace] = useState<Place | null>(null);
  const [active, setActive] = useState(0);
  const listId = useId();
  const open = place !== null;
  const at = options.findIndex((o) => o.value === value);

  const close = () => setPlace(null);
  const show = () => {
    if (!trigger.current || disabled) return;
    setActive(Math.max(0, at));
    setPlace(placeUnder(trigger.current));
  };
  const choose = (next: string) => {
    close();
    if (next !== value) onChange(next);
  };

  // A press outside, a scroll that moves the trigger or a resize closes it, as the engine's list
  // does; a live table beside it scrolling its own rows does not.
  useEffect(() => {
    if (!open) return;
    const inside = (t: EventTarget | null) => t instanceof Node && (trigger.current?.contains(t) || list.current?.contains(t));
    const onPress = (e: MouseEvent) => !inside(e.target) && close();
    const onScroll = (e: Event) => {
      const moved = e.target === document || (e.target instanceof Node && e.target.contains(trigger.current));
      if (moved && !inside(e.target)) close();
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", close);
    };
  }, [open]);

  useEffect(() => {
    if (open) list.current?.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    const step = e.key === "ArrowDown" ? 1 : e.key === "ArrowUp" ? -1 : 0;
    if (step !== 0) {
      e.preventDefault();
      if (e.altKey && !open) return show();
      if (open) setActive((a) => Math.min(options.length - 1, Math.max(0, a + step)));
      // Closed, the arrows step through the options as the engine's list does.
      else if (options.length) choose(options[Math.min(options.length - 1, Math.max(0, at + step))].value);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      if (open && options[active]) choose(options[active].value);
      else show();
    } else if (e.key === "Escape" && open) {
      e.preventDefault();
      e.stopPropagation();
      close();
    } else if (e.key === "Tab") {
      close();
    }
  };

  const shown = at >= 0 ? options[at].label : placeholder;
  return (
    <>
      <button
        ref={trigger}
        type="button"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={label}
        name={name}
        value={value}
        data-value={value}
        disabled={disabled}
        className={["kp-select", "kp-pick", className].filter(Boolean).join(" ")}
        style={style}
        onClick={() => (open ? close() : show())}
        onKeyDown={onKeyDown}
      >
        <span className="kp-pick-text">{shown}</span>
        <span aria-hidden className="kp-pick-chevron">
          ▾
        </span>
      </button>
      {place &&
        createPortal(
          <ul
            ref={list}
            id={listId}
            role="listbox"
            aria-label={label}
            className="kp-pick-list"
            style={{ ...place, maxHeight: LIST_HEIGHT }}
          >
            {options.map((o, i) => (
              <PickRow key={o.value} option={o} index={i} heading={o.group !== undefined && o.group !== options[i - 1]?.group} chosen={o.value === value} active={i === active} onHover={setActive} onChoose={choose} />
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
}

function PickRow(props: { option: PickOption; index: number; heading: boolean; chosen: boolean; active: boolean; onHover(i: number): void; onChoose(value: string): void }) {
  const { option, index } = props;
  return (
    <>
      {props.heading && (
        <li role="presentation" className="kp-pick-group">
          {option.group}
        </li>
      )}
      <li
        role="option"
        aria-selected={props.chosen}
        data-index={index}
        data-value={option.value}
        data-active={props.active || undefined}
        className="kp-pick-option"
        // The press must not take the focus from the trigger.
        onMouseDown={(e) => e.preventDefault()}
        onMouseEnter={() => props.onHover(index)}
        onClick={() => props.onChoose(option.value)}
      >
        {option.label}
      </li>
    </>
  );
}

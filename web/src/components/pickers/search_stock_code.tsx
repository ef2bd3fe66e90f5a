// The stock code box that completes as the user types, searching the page's stock list.
import { forwardRef, useEffect, useEffectEvent, useImperativeHandle, useMemo, useRef, useState } from "react";

import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { NotationAccelerationWidget } from "../badges/stock_badges";
import { exactCodeOption, stockOptions } from "./stock_search_rules";
import { StockIcon } from "./stock_display";
import "./pickers.css";

export interface SearchStockCodeSelectProps {
  value?: StockItem | StockItem[] | null;
  defaultInputValue?: string | string[];
  onChange?: (value: StockItem | StockItem[] | null) => void;
  [option: string]: unknown;
}

export interface SearchStockCodeProps {
  className?: string;
  placeholder?: string;
  selectProps?: SearchStockCodeSelectProps;
  showNotation?: boolean;
  autoFocus?: boolean;
  stockOnly?: boolean;
  withHMETD?: boolean;
  isMulti?: boolean;
  autoBlur?: boolean;
}

export interface SearchStockCodeHandle {
  focus(): void;
}

export const SearchStockCode = forwardRef<SearchStockCodeHandle, SearchStockCodeProps>(function SearchStockCode(
  { className, placeholder = "Search", selectProps = {}, showNotation = false, autoFocus = false, stockOnly, withHMETD, isMulti = false, autoBlur = true },
  ref,
) {
  const items = useStockInit((s) => s.remappedStockItem);
  const input = useRef<HTMLInputElement>(null);
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [chosen, setChosen] = useState<StockItem | StockItem[] | null>(selectProps.value ?? null);
  const [menuAbove, setMenuAbove] = useState(false);
  // The menu closes a moment after blur so a click on an option lands first; a box gone by then closes nothing.
  const blurTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(blurTimer.current), []);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);

  const options = useMemo(() => stockOptions(items, text, { stockOnly, withHMETD }), [items, text, stockOnly, withHMETD]);

  // A default code chooses its stock; an empty default clears the choice.
  const defaultKey = JSON.stringify(selectProps.defaultInputValue ?? "");
  // The default is taken when its key or the list's length changes, not on every new list.
  const takeDefault = useEffectEvent(() => {
    const d = selectProps.defaultInputValue;
    setText("");
    if (isMulti && Array.isArray(d)) {
      setChosen(items.filter((i) => d.includes(i.value)));
      return;
    }
    const code = Array.isArray(d) ? d[0] : d;
    if (!code) {
      setChosen(null);
      return;
    }
    setChosen(items.find((i) => i.value === code) ?? null);
  });
  useEffect(() => takeDefault(), [defaultKey, items.length]);

  useEffect(() => {
    if (selectProps.value !== undefined) setChosen(selectProps.value);
  }, [selectProps.value]);

  useEffect(() => {
    if (autoFocus) input.current?.focus();
  }, [autoFocus]);

  const choose = (item: StockItem) => {
    const next = isMulti ? [...((Array.isArray(chosen) ? chosen : []) as StockItem[]).filter((c) => c.value !== item.value), item] : item;
    setChosen(next);
    setText("");
    setOpen(false);
    selectProps.onChange?.(next);
    if (autoBlur) input.current?.blur();
  };

  const openMenu = () => {
    const el = input.current;
    if (el && typeof window !== "undefined") {
      const r = el.getBoundingClientRect();
      setMenuAbove(window.innerHeight - r.bottom < 240 && r.top > window.innerHeight - r.bottom);
    }
    setOpen(true);
  };

  const single = !isMulti && chosen && !Array.isArray(chosen) ? chosen : null;
  return (
    <div className={["kp-combo", className].filter(Boolean).join(" ")}>
      {single && text === "" && (
        <span style={{ display: "inline-flex", alignItems: "center", gap: 4 }} data-testid="chosen-stock">
          <StockIcon stockCode={single.value} />
          <span>{single.value}</span>
          {showNotation && <NotationAccelerationWidget stockCode={single.value} />}
        </span>
      )}
      {isMulti && Array.isArray(chosen) && chosen.map((c) => <span key={c.value}>{c.value}</span>)}
      <input
        ref={input}
        role="combobox"
        aria-expanded={open}
        aria-autocomplete="list"
        placeholder={single ? "" : placeholder}
        value={text}
        onFocus={() => text !== "" && openMenu()}
        onBlur={() => {
          clearTimeout(blurTimer.current);
          blurTimer.current = setTimeout(() => setOpen(false), 150);
        }}
        onChange={(e) => {
          setText(e.target.value);
          setActive(0);
          if (e.target.value === "") setOpen(false);
          else openMenu();
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            if (!open && text !== "") openMenu();
            setActive((a) => Math.min(options.length - 1, a + 1));
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setActive((a) => Math.max(0, a - 1));
          } else if (e.key === "Enter") {
            const exact = exactCodeOption(options, text);
            const pick = exact ?? (open ? options[active] : undefined);
            if (pick) {
              e.preventDefault();
              choose(pick);
            }
          } else if (e.key === "Escape") {
            setOpen(false);
          }
        }}
      />
      <span aria-hidden style={{ color: "#F47D20" }}>
        ⌕
      </span>
      {open && options.length > 0 && (
        <ul role="listbox" className="kp-combo-menu" style={menuAbove ? { bottom: "100%" } : { top: "100%" }}>
          {options.map((o, i) => (
            <li
              key={o.value}
              role="option"
              aria-selected={i === active}
              onMouseDown={(e) => e.preventDefault()}
              onMouseEnter={() => setActive(i)}
              onClick={() => choose(o)}
            >
              <StockIcon stockCode={o.value} />
              {o.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
});

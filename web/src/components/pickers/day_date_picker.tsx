// The date picker for one day or a range of days or months, with quick ranges.
import { useEffect, useEffectEvent, useState, type InputHTMLAttributes } from "react";

import { Icon } from "../common/icons";
import { OutsideClickDetector } from "../common/outside_click_detector";
import { INDONESIAN_MONTHS } from "../../libraries/helpers";
import {
  addMonths,
  allowedSpan,
  calendarDays,
  canShowMonth,
  isDayDisabled,
  isMonthDisabled,
  monthRangeEnd,
  monthRangeStart,
  nextRange,
  pickerText,
  QUICK_RANGES,
  quickRange,
  sameDay,
  SHORT_MONTHS,
  startOfDay,
  startOfMonth,
  weekdayNames,
  widenToMonths,
  type DateRange,
  type DisabledDays,
} from "./date_rules";
import "./pickers.css";

type View = "days" | "months" | "years";

export interface DayDatePickerProps {
  hasInput?: boolean;
  hasIcon?: boolean;
  disabled?: boolean;
  disabledDay?: DisabledDays;
  value?: Date | DateRange | null;
  mode?: "single" | "range";
  onChange?: (value: Date | DateRange) => void;
  inputProps?: InputHTMLAttributes<HTMLInputElement>;
  popoverProps?: { className?: string };
  currentMonth?: Date;
  portal?: boolean;
  period?: "daily" | "monthly";
  formatText?: string;
}

function MonthDays({
  month,
  selected,
  disabledDay,
  onPick,
}: {
  month: Date;
  selected: Date | DateRange | null | undefined;
  disabledDay?: DisabledDays;
  onPick(day: Date): void;
}) {
  const isChosen = (day: Date) => {
    if (!selected) return false;
    if (selected instanceof Date) return sameDay(selected, day);
    return sameDay(selected.from, day) || (!!selected.to && sameDay(selected.to, day));
  };
  const inRange = (day: Date) =>
    !!selected && !(selected instanceof Date) && !!selected.to && day > selected.from && day < selected.to;
  return (
    <div>
      <div className="kp-date-grid" role="row">
        {weekdayNames(0).map((n) => (
          <span key={n} style={{ textAlign: "center", color: "#8c8c8c" }}>
            {n.slice(0, 2)}
          </span>
        ))}
      </div>
      <div className="kp-date-grid" role="grid" aria-label={`${INDONESIAN_MONTHS[month.getMonth()]} ${month.getFullYear()}`}>
        {calendarDays(month, 0).map((day) => {
          const outside = day.getMonth() !== month.getMonth();
          if (outside) return <span key={day.toISOString()} />;
          return (
            <button
              key={day.toISOString()}
              type="button"
              aria-selected={isChosen(day)}
              className={inRange(day) ? "kp-in-range" : undefined}
              disabled={isDayDisabled(day, disabledDay)}
              onClick={() => onPick(day)}
            >
              {day.getDate()}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function DayDatePicker({
  hasInput = true,
  hasIcon = true,
  disabled = false,
  disabledDay,
  value,
  mode = "single",
  onChange,
  inputProps,
  popoverProps,
  currentMonth,
  period = "daily",
  formatText = "dd/MM/yyyy",
}: DayDatePickerProps) {
  const today = new Date();
  const span = allowedSpan(today);
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<View>(period === "monthly" ? "months" : "days");
  const [shown, setShown] = useState(() => startOfMonth(currentMonth ?? today));
  const [draft, setDraft] = useState<Date | DateRange | null | undefined>(value);
  useEffect(() => setDraft(value), [value]);

  // Turning to whole months in range mode widens the current range at once.
  const widen = useEffectEvent(() => {
    if (period !== "monthly" || mode !== "range" || !value || value instanceof Date) return;
    const wide = widenToMonths(value, disabledDay);
    setDraft(wide);
    onChange?.(wide);
  });
  useEffect(() => widen(), [period]);

  const months = mode === "range" ? 2 : 1;
  const move = (n: number) => {
    const next = addMonths(shown, n);
    const last = addMonths(next, months - 1);
    if (canShowMonth(next, today) && canShowMonth(last, today)) setShown(next);
  };
  const close = () => {
    setOpen(false);
    setView(period === "monthly" ? "months" : "days");
  };

  const pickDay = (day: Date) => {
    if (mode === "single") {
      setDraft(day);
      onChange?.(day);
      close();
      return;
    }
    const { range, complete } = nextRange(draft instanceof Date ? undefined : (draft ?? undefined), day);
    setDraft(range);
    if (complete) {
      onChange?.(range);
      close();
    }
  };

  const pickMonth = (month: Date) => {
    if (period !== "monthly") {
      setShown(mode === "range" ? addMonths(month, -1) : month);
      setView("days");
      return;
    }
    if (mode === "single") {
      const first = startOfMonth(month);
      setDraft(first);
      onChange?.(first);
      close();
      return;
    }
    const current = draft instanceof Date ? undefined : draft;
    if (!current || current.to) {
      const range = { from: monthRangeStart(month, disabledDay) };
      setDraft(range);
      onChange?.(range);
      return;
    }
    const range = { from: current.from, to: monthRangeEnd(month, disabledDay) };
    setDraft(range);
    onChange?.(range);
    close();
  };

  const years: number[] = [];
  for (let y = span.start.getFullYear(); y <= span.end.getFullYear(); y++) years.push(y);

  const captionClick = () => setView((v) => (v === "days" ? "months" : v === "months" ? "years" : "days"));
  const monthChosen = (m: Date) => {
    if (!draft) return false;
    const d = draft instanceof Date ? draft : draft.from;
    return d.getFullYear() === m.getFullYear() && d.getMonth() === m.getMonth();
  };

  return (
    <span style={{ position: "relative", display: "inline-block" }}>
      {hasInput && (
        <span className="kp-date-field">
          <input
            readOnly
            disabled={disabled}
            value={pickerText(value, formatText)}
            placeholder={mode === "range" ? "DD/MM/YYYY - DD/MM/YYYY" : "DD/MM/YYYY"}
            onClick={() => {
              if (disabled) return;
              // The period may have changed since the picker last closed.
              setView(period === "monthly" ? "months" : "days");
              setOpen(true);
            }}
            {...inputProps}
          />
          {hasIcon && <Icon name="calendar" size={12} />}
        </span>
      )}
      {open && (
        <OutsideClickDetector onOutsideClick={close}>
          <div className={["kp-date-popover", popoverProps?.className].filter(Boolean).join(" ")} role="dialog" aria-label="Date picker">
            {mode === "range" && view === "days" && (
              <div className="kp-quick-ranges">
                {QUICK_RANGES.map((q) => (
                  <button
                    key={q}
                    type="button"
                    onClick={() => {
                      const range = quickRange(q, today);
                      setDraft(range);
                      onChange?.(range);
                      setShown(addMonths(startOfMonth(startOfDay(today)), -1));
                    }}
                  >
                    {q}
                  </button>
                ))}
              </div>
            )}
            <div>
              <div className="kp-caption">
                {view === "days" && (
                  <>
                    <button type="button" aria-label="Previous year" onClick={() => move(-12)}>
                      «
                    </button>
                    <button type="button" aria-label="Previous month" onClick={() => move(-1)}>
                      ‹
                    </button>
                  </>
                )}
                {view === "months" && (
                  <>
                    <button type="button" aria-label="First year" onClick={() => setShown(new Date(span.start.getFullYear(), shown.getMonth(), 1))}>
                      «
                    </button>
                    <button
                      type="button"
                      aria-label="Previous year"
                      onClick={() => shown.getFullYear() > span.start.getFullYear() && setShown(new Date(shown.getFullYear() - 1, shown.getMonth(), 1))}
                    >
                      ‹
                    </button>
                  </>
                )}
                <button type="button" className="kp-caption-label" onClick={captionClick}>
                  {view === "days"
                    ? Array.from({ length: months }, (_, i) => {
                        const m = addMonths(shown, i);
                        return `${INDONESIAN_MONTHS[m.getMonth()]} ${m.getFullYear()}`;
                      }).join(" | ")
                    : view === "months"
                      ? String(shown.getFullYear())
                      : `${span.start.getFullYear()} - ${span.end.getFullYear()}`}
                </button>
                {view === "days" && (
                  <>
                    <button type="button" aria-label="Next month" onClick={() => move(1)}>
                      ›
                    </button>
                    <button type="button" aria-label="Next year" onClick={() => move(12)}>
                      »
                    </button>
                  </>
                )}
                {view === "months" && (
                  <>
                    <button
                      type="button"
                      aria-label="Next year"
                      onClick={() => shown.getFullYear() < span.end.getFullYear() && setShown(new Date(shown.getFullYear() + 1, shown.getMonth(), 1))}
                    >
                      ›
                    </button>
                    <button type="button" aria-label="Last year" onClick={() => setShown(new Date(span.end.getFullYear(), shown.getMonth(), 1))}>
                      »
                    </button>
                  </>
                )}
              </div>
              {view === "days" && (
                <div style={{ display: "flex", gap: 8 }}>
                  {Array.from({ length: months }, (_, i) => (
                    <MonthDays key={i} month={addMonths(shown, i)} selected={draft} disabledDay={disabledDay} onPick={pickDay} />
                  ))}
                </div>
              )}
              {view === "months" && (
                <div className="kp-month-grid">
                  {SHORT_MONTHS.map((name, i) => {
                    const m = new Date(shown.getFullYear(), i, 1);
                    return (
                      <button
                        key={name}
                        type="button"
                        aria-selected={monthChosen(m)}
                        disabled={!canShowMonth(m, today) || (period === "monthly" && isMonthDisabled(m, disabledDay))}
                        onClick={() => pickMonth(m)}
                      >
                        {name}
                      </button>
                    );
                  })}
                </div>
              )}
              {view === "years" && (
                <div className="kp-year-grid">
                  {years.map((y) => (
                    <button
                      key={y}
                      type="button"
                      onClick={() => {
                        setShown(new Date(y, shown.getMonth(), 1));
                        setView("months");
                      }}
                    >
                      {y}
                    </button>
                  ))}
                </div>
              )}
            </div>
          </div>
        </OutsideClickDetector>
      )}
    </span>
  );
}

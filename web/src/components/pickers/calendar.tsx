// The month calendar with coloured event markers per day, and the chart period selector.
import { calendarDays, dateKey, markerDots, periodLongName, weekdayNames, DEFAULT_PERIODS, type Marker } from "./date_rules";
import "./pickers.css";

export interface CalendarProps {
  month: Date;
  selectedDate?: string;
  markers?: Record<string, Marker[]>;
  onSelectDate?: (key: string) => void;
  weekStartsOn?: 0 | 1;
}

export function Calendar({ month, selectedDate, markers = {}, onSelectDate, weekStartsOn = 0 }: CalendarProps) {
  const today = dateKey(new Date());
  return (
    <div className="kp-calendar" role="grid">
      {weekdayNames(weekStartsOn).map((n) => (
        <span key={n} role="columnheader" style={{ textAlign: "center" }}>
          {n}
        </span>
      ))}
      {calendarDays(month, weekStartsOn).map((day) => {
        const key = dateKey(day);
        const outside = day.getMonth() !== month.getMonth();
        const weekend = !outside && (day.getDay() === 0 || day.getDay() === 6);
        const chosen = key === selectedDate;
        const { dots, more } = markerDots(markers[key]);
        return (
          <button
            key={key}
            type="button"
            role="gridcell"
            data-date={key}
            aria-selected={chosen}
            className={["kp-calendar-day", outside ? "kp-outside" : "", weekend ? "kp-weekend" : ""].filter(Boolean).join(" ")}
            onClick={() => onSelectDate?.(key)}
          >
            <span className={["kp-calendar-number", chosen ? "kp-chosen" : key === today ? "kp-today" : ""].filter(Boolean).join(" ")}>{day.getDate()}</span>
            <span style={{ display: "flex", gap: 2, alignItems: "center" }}>
              {dots.map((m) => (
                <span key={m.key} className="kp-dot" data-marker={m.key} style={{ background: m.color }} />
              ))}
              {more > 0 && <span style={{ fontSize: 9 }}>+{more}</span>}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export interface PeriodSelectorProps {
  periods?: readonly string[];
  selectedPeriod?: string;
  onPeriodChange?: (period: string) => void;
  layout?: "inline" | "wrap" | "fill";
}

export function PeriodSelector({ periods = DEFAULT_PERIODS, selectedPeriod, onPeriodChange, layout = "inline" }: PeriodSelectorProps) {
  return (
    <div className={["kp-periods", layout === "wrap" ? "kp-wrap" : "", layout === "fill" ? "kp-fill" : ""].filter(Boolean).join(" ")}>
      {periods.map((p) => (
        <button key={p} type="button" title={periodLongName(p)} aria-pressed={p === selectedPeriod} onClick={() => onPeriodChange?.(p)}>
          {p}
        </button>
      ))}
    </div>
  );
}

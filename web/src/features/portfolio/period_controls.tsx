// The head of the portfolio's period tabs: the greeting with the account's name, the range picker
// (no day after the exchange's today) and the tab's period buttons.
import type { ReactNode } from "react";

import { DayDatePicker } from "../../components/pickers/day_date_picker";
import type { DateRange } from "../../components/pickers/date_rules";
import { exchangeToday } from "../../libraries/exchange_day";

export interface PeriodControlsProps {
  /** The account's holder, once known. */
  name: string;
  range: { from: Date; to: Date };
  /** A whole range picked by hand. */
  onRange(range: { from: Date; to: Date }): void;
  /** Months are picked instead of days. */
  monthly?: boolean;
  disabled?: boolean;
  /** The period buttons. */
  children: ReactNode;
}

export function PeriodControls({ name, range, onRange, monthly = false, disabled = false, children }: PeriodControlsProps) {
  return (
    <div className="kp-pr-controls">
      <span className="kp-pr-greeting">
        Hai, <b>{name}</b>
      </span>
      <span className="kp-pr-range">
        <span className="kp-pf-label">Periode Range Date</span>
        <DayDatePicker
          mode="range"
          period={monthly ? "monthly" : "daily"}
          formatText={monthly ? "MM/yyyy" : "dd/MM/yyyy"}
          value={range}
          disabled={disabled}
          disabledDay={{ after: exchangeToday() }}
          inputProps={{ "aria-label": "Periode Range Date" }}
          onChange={(v) => {
            const r = v as DateRange;
            if (r.from && r.to) onRange({ from: r.from, to: r.to });
          }}
        />
      </span>
      <span className="kp-pf-label">Periode</span>
      {children}
    </div>
  );
}

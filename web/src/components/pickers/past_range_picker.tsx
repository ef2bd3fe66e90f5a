// A date range up to today, the picker opening on last month: the range the market's summaries
// are asked for. Only a whole range (both ends chosen) is handed on.
import { useMemo } from "react";

import { addMonths, startOfDay, type DateRange } from "./date_rules";
import { DayDatePicker } from "./day_date_picker";

export interface PastRangePickerProps {
  value: { from: Date; to: Date } | null;
  onRange(range: { from: Date; to: Date }): void;
  /** The earliest day offered (none: any). */
  earliest?: Date;
  formatText?: string;
  width?: number;
}

export function PastRangePicker({ value, onRange, earliest, formatText, width = 170 }: PastRangePickerProps) {
  const today = useMemo(() => startOfDay(new Date()), []);
  return (
    <DayDatePicker
      mode="range"
      value={value}
      currentMonth={addMonths(today, -1)}
      disabledDay={earliest ? { after: today, before: earliest } : { after: today }}
      formatText={formatText}
      inputProps={{ "aria-label": "Date", style: { width } }}
      onChange={(v) => {
        const r = v as DateRange;
        if (r.from && r.to) onRange({ from: r.from, to: r.to });
      }}
    />
  );
}

// The filters the broker summary and the broker activity share: investor category, trade type
// (Nego turns the net flag off until it is left), range, the net flag and the last market date.
import { useEffect, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";

import { Checkbox } from "../../components/forms/controls";
import { PickList } from "../../components/forms/pick_list";
import { formatDate, startOfDay } from "../../components/pickers/date_rules";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { useLastMarketDate } from "../../libraries/last_market_date";
import { CATEGORY_OPTIONS, netAfterTrade, TRADE_OPTIONS } from "./broker_rules";

export interface SideFilterValues {
  isNet: boolean;
  category: string;
  trade: string;
  from: Date | null;
  to: Date | null;
}

/** The last market date; filters without a range get it as both ends (today when the broker has none). */
export function useLastDateRange<F extends { from: Date | null; to: Date | null }>(setFilters: Dispatch<SetStateAction<F>>): Date | null {
  const { date, known } = useLastMarketDate();
  useEffect(() => {
    if (!known) return;
    const day = date ?? startOfDay(new Date());
    setFilters((f) => (f.from && f.to ? f : { ...f, from: day, to: day }));
  }, [known, date, setFilters]);
  return date;
}

export function SideFilterBar({
  value,
  onChange,
  lastDate,
  children,
}: {
  value: SideFilterValues;
  onChange(patch: Partial<SideFilterValues>): void;
  lastDate: Date | null;
  /** Controls before the common ones (the activity's broker). */
  children?: ReactNode;
}) {
  const [kept, setKept] = useState<boolean | null>(null);
  return (
    <div className="kp-brokers-bar">
      {children}
      <label>
        Investor
        <PickList label="Investor" options={CATEGORY_OPTIONS} value={value.category} onChange={(category) => onChange({ category })} />
      </label>
      <label>
        Trade
        <PickList
          label="Trade"
          options={TRADE_OPTIONS}
          value={value.trade}
          onChange={(trade) => {
            const next = netAfterTrade({ trade: value.trade, isNet: value.isNet, kept }, trade);
            setKept(next.kept);
            onChange({ trade: next.trade, isNet: next.isNet });
          }}
        />
      </label>
      <label>
        Date
        <PastRangePicker value={value.from && value.to ? { from: value.from, to: value.to } : null} onRange={(r) => onChange(r)} />
      </label>
      <label>
        <Checkbox checked={value.isNet} onChange={(e) => onChange({ isNet: e.target.checked })} />
        Net Buy &amp; Sell
      </label>
      <span>Last Update : {lastDate ? formatDate(lastDate, "dd/MM/yyyy") : "-"}</span>
    </div>
  );
}

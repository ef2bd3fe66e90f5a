// The investment journey of a year: the return, the trading activity and the take-profits against
// the cut-losses.
import { useEffect, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { rejectionText } from "../../libraries/request_error";
import { exchangeToday } from "../../libraries/exchange_day";
import { getInvestmentJourney, getInvestmentJourneyYear } from "./api/investment_journey";

interface Summary {
  amount: number;
  total: number;
  avg: number;
}
export interface Journey {
  totalRealized: number;
  totalDividend: number;
  tradeTotal: number;
  tradeFrequency: number;
  tradeAvg: number;
  tradeAdtv: number;
  summaryGain: Summary;
  summaryLoss: Summary;
}

/** The take-profits' share of all realised sales, in percent; 0 without a sale. */
export const winRate = (j: Journey) => {
  const all = j.summaryGain.total + j.summaryLoss.total;
  return all > 0 ? (j.summaryGain.total / all) * 100 : 0;
};

export function InvestmentJourneyTab({ account, locked, onPeriodChanged }: { account: string; locked: boolean; onPeriodChanged?(period: string): void }) {
  const [years, setYears] = useState<number[]>([]);
  const [year, setYear] = useState<number | null>(null);
  const [journey, setJourney] = useState<Journey | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    getInvestmentJourneyYear<{ data: number[] }>(account).then(
      (a) => {
        if (!live) return;
        setYears(a.data);
        setYear(a.data[0] ?? null);
        if (a.data.length === 0) setLoading(false);
      },
      (e: unknown) => live && (setError(rejectionText(e)), setLoading(false)),
    );
    return () => {
      live = false;
    };
  }, [account]);
  useEffect(() => {
    if (year === null) return;
    let live = true;
    setLoading(true);
    getInvestmentJourney<{ data: Journey | null }>(account, String(year)).then(
      (a) => live && (setJourney(a.data), setError(null), setLoading(false)),
      (e: unknown) => live && (setError(rejectionText(e)), setLoading(false)),
    );
    return () => {
      live = false;
    };
  }, [account, year]);

  const money = (n: number, signed = false) => (locked ? "********" : signed ? numberWithPlusOrMinusThousandFormat(Math.round(n)) : toThousandFormat(Math.round(n)));
  const line = (label: string, value: string, color?: string) => (
    <div className="kp-pf-cash-item">
      <span className="kp-pf-label">{label}</span>
      <span style={{ color }}>{value}</span>
    </div>
  );
  const total = journey ? journey.totalRealized + journey.totalDividend : 0;
  return (
    <div className="kp-pf-tab" data-testid="investment-journey-tab">
      <div className="kp-pf-list-header">
        <label>
          Year{" "}
          <select value={year ?? ""} onChange={(e) => {
              const chosen = Number(e.target.value);
              onPeriodChanged?.(chosen === exchangeToday().getFullYear() ? "YTD" : String(chosen));
              setYear(chosen);
            }} aria-label="Year">
            {years.map((y) => (
              <option key={y} value={y}>
                {y}
              </option>
            ))}
          </select>
        </label>
      </div>
      <DataStateWrapper loading={loading} error={error} isEmpty={!journey}>
        {journey && (
          <div className="kp-pf-journey">
            <div className="kp-pf-cash">
              {line("Total Return", money(total, true), getColorByDependency(total, 0, { compareWithZero: true }))}
              {line("Realised", money(journey.totalRealized, true))}
              {line("Dividend", money(journey.totalDividend))}
              {line("Win Rate", numbeWithPercentage(winRate(journey), true))}
            </div>
            <div className="kp-pf-cash">
              {line("Trade Total", money(journey.tradeTotal))}
              {line("Frequency", toThousandFormat(journey.tradeFrequency))}
              {line("Average Trade", money(journey.tradeAvg))}
              {line("Average Daily Value", money(journey.tradeAdtv))}
            </div>
            <div className="kp-pf-cash">
              {line("Take Profit", `${money(journey.summaryGain.amount)} (${toThousandFormat(journey.summaryGain.total)}x, ${numbeWithPercentage(journey.summaryGain.avg, true)})`)}
              {line("Cut Loss", `${money(journey.summaryLoss.amount)} (${toThousandFormat(journey.summaryLoss.total)}x, ${numbeWithPercentage(journey.summaryLoss.avg, true)})`)}
            </div>
          </div>
        )}
      </DataStateWrapper>
    </div>
  );
}

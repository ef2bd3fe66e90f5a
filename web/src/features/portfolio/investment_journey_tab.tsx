// The investment journey of a year: the return, the trading activity and the take-profits against
// the cut-losses.
import { useEffect, useState, type ReactNode } from "react";

import { Chart, type ChartOption } from "../../components/chart/chart";
import { Icon } from "../../components/common/icons";
import { Tooltip } from "../../components/common/overlays";
import { useAccountInfo } from "../../context/stores/account_info_store";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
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

const NONE: Summary = { amount: 0, total: 0, avg: 0 };
/** A year without data: every figure 0. */
export const EMPTY_JOURNEY: Journey = { totalRealized: 0, totalDividend: 0, tradeTotal: 0, tradeFrequency: 0, tradeAvg: 0, tradeAdtv: 0, summaryGain: NONE, summaryLoss: NONE };

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);
/** The service's record with what it lacks as 0. */
export function journeyOf(data: Partial<Journey> | null | undefined): Journey {
  if (!data) return EMPTY_JOURNEY;
  const summary = (s: Partial<Summary> | undefined): Summary => ({ amount: num(s?.amount), total: num(s?.total), avg: num(s?.avg) });
  return {
    totalRealized: num(data.totalRealized),
    totalDividend: num(data.totalDividend),
    tradeTotal: num(data.tradeTotal),
    tradeFrequency: num(data.tradeFrequency),
    tradeAvg: num(data.tradeAvg),
    tradeAdtv: num(data.tradeAdtv),
    summaryGain: summary(data.summaryGain),
    summaryLoss: summary(data.summaryLoss),
  };
}

/** The take-profits' share of all realised sales, in percent; 0 without a sale. */
export const winRate = (j: Journey) => {
  const all = j.summaryGain.total + j.summaryLoss.total;
  return all > 0 ? (j.summaryGain.total / all) * 100 : 0;
};

/** The win-rate ring: wins green, losses red, equal halves without a sale; it starts at rate × 180 degrees. */
export function winRateChart(j: Journey): ChartOption {
  const gain = j.summaryGain.total;
  const loss = j.summaryLoss.total;
  const none = gain + loss === 0;
  return {
    series: [
      {
        type: "pie",
        radius: ["62%", "82%"],
        startAngle: none ? 90 : (winRate(j) / 100) * 180,
        label: { show: false },
        silent: true,
        data: [
          { name: `${gain} Wins`, value: none ? 1 : gain, itemStyle: { color: "#00A807" } },
          { name: `${loss} Losses`, value: none ? 1 : loss, itemStyle: { color: "#E0342B" } },
        ],
      },
    ],
  };
}

const TIPS: Record<string, string> = {
  "Total Realized": "Portfolio saham yang sudah terealisasikan (jual saham) baik untung maupun rugi.",
  "Total Dividend": "Total dividen yang pernah kamu terima dalam periode tertentu.",
  "Trade Total": "Total nominal trade yang pernah kamu lakukan baik menjual dan membeli saham.",
  "Trade Frequency": "Total frekuensi trading saham yang pernah kamu lakukan.",
  "Average Trade Size": "Total rata-rata jumlah trading yang pernah kamu lakukan.",
  "Average Daily Trading Value": "Total trading value harian kamu.",
  "Take Profit Count": "Jumlah take profit yang pernah kamu dapat.",
  "Avg. % Take Profit": "Rata-rata persentase take profit yang pernah kamu dapat.",
  "Cut Loss Count": "Jumlah cut loss yang pernah kamu dapat.",
  "Avg. % Cut Loss": "Rata-rata persentase cut loss yang pernah kamu dapat.",
};

const colour = (n: number) => getColorByDependency(n, 0, { compareWithZero: true });

function Line({ label, children, color }: { label: string; children: ReactNode; color?: string }) {
  const tip = TIPS[label];
  return (
    <div className="kp-pf-cash-item">
      {tip ? (
        <Tooltip content={tip}>
          <span className="kp-pf-label">
            {label} <Icon name="info" size={11} />
          </span>
        </Tooltip>
      ) : (
        <span className="kp-pf-label">{label}</span>
      )}
      <span style={{ color }}>{children}</span>
    </div>
  );
}

export function InvestmentJourneyTab({ account, locked, onPeriodChanged }: { account: string; locked: boolean; onPeriodChanged?(period: string): void }) {
  const thisYear = exchangeToday().getFullYear();
  const info = useAccountInfo(account);
  const [years, setYears] = useState<number[]>([]);
  const [year, setYear] = useState<number>(thisYear);
  const [journey, setJourney] = useState<Journey>(EMPTY_JOURNEY);

  useEffect(() => {
    let live = true;
    getInvestmentJourneyYear<{ data?: unknown[] }>(account).then(
      (a) => live && setYears((Array.isArray(a?.data) ? a.data : []).map(Number).filter(Number.isFinite)),
      (e: unknown) => console.error("Failed invoke get investment journey year", e),
    );
    return () => {
      live = false;
    };
  }, [account]);
  useEffect(() => {
    let live = true;
    getInvestmentJourney<{ data?: Partial<Journey> | null }>(account, String(year)).then(
      (a) => live && setJourney(journeyOf(a?.data)),
      // The figures shown before stay.
      (e: unknown) => console.error("Failed invoke get investment journey", e),
    );
    return () => {
      live = false;
    };
  }, [account, year]);

  const label = (y: number) => (y === thisYear ? "YTD" : String(y));
  const choose = (y: number) => {
    onPeriodChanged?.(label(y));
    setYear(y);
  };
  const money = (n: number, signed = false) =>
    locked ? "**********" : signed ? numberWithPlusOrMinusThousandFormat(Math.round(n), "Rp") : toThousandFormat(Math.round(n), "Rp");
  const count = (n: number) => (locked ? "**********" : toThousandFormat(n));
  const pct = (n: number) => (locked ? "**********" : numbeWithPercentage(n, true, true, true));
  const total = journey.totalRealized + journey.totalDividend;
  const rate = winRate(journey);
  return (
    <div className="kp-pf-tab" data-testid="investment-journey-tab">
      <div className="kp-pr-controls">
        <span className="kp-pr-greeting">
          Hai, <b>{String(info?.accname ?? "")}</b>
        </span>
        <span className="kp-pf-label">Your Investment Journey</span>
        {years.map((y) => (
          <button key={y} type="button" className={year === y ? "kp-pf-period kp-pf-period-on" : "kp-pf-period"} onClick={() => choose(y)}>
            {label(y)}
          </button>
        ))}
      </div>
      <div className="kp-pf-journey">
        <section className="kp-pf-cash" aria-label="Total Return">
          <Line label="Total Return" color={colour(total)}>
            {money(total)}
          </Line>
          <span />
          <Line label="Total Realized" color={colour(journey.totalRealized)}>
            {money(journey.totalRealized, true)}
          </Line>
          <Line label="Total Dividend">{money(journey.totalDividend)}</Line>
        </section>
        <section className="kp-pf-cash" aria-label="Trade Statistic">
          <Line label="Trade Total">{money(journey.tradeTotal)}</Line>
          <Line label="Trade Frequency">{count(journey.tradeFrequency)}</Line>
          <Line label="Average Trade Size">{money(journey.tradeAvg)}</Line>
          <Line label="Average Daily Trading Value">{money(journey.tradeAdtv)}</Line>
        </section>
        <div className="kp-pf-journey-row">
          <section className="kp-pf-cash" aria-label="Summary Realized Gain & Loss">
            <Line label="Total Realized Gain" color={colour(journey.summaryGain.amount)}>
              {money(journey.summaryGain.amount, true)}
            </Line>
            <Line label="Total Realized Loss" color={colour(journey.summaryLoss.amount)}>
              {money(journey.summaryLoss.amount, true)}
            </Line>
            <Line label="Take Profit Count">{count(journey.summaryGain.total)}</Line>
            <Line label="Cut Loss Count">{count(journey.summaryLoss.total)}</Line>
            <Line label="Avg. % Take Profit">{pct(journey.summaryGain.avg)}</Line>
            <Line label="Avg. % Cut Loss">{pct(journey.summaryLoss.avg)}</Line>
          </section>
          <section className="kp-pf-winrate" aria-label="Win Rate">
            <Chart option={winRateChart(journey)} width={160} style={{ height: 160 }} />
            <div className="kp-pf-winrate-centre">
              <b data-testid="win-rate">{numbeWithPercentage(rate, true, true, true)}</b>
              <span>WIN RATE</span>
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}

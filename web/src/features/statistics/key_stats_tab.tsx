// The stock detail's Key Stats tab: the quarterly table of the chosen figure with the dividends by
// year, then the server's figures by group; a row without a value, and a group without any, is hidden.
import { useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { fetchKeyStatistics } from "./statistics_loaders";
import type { KeyStatistics, QuarterlyValue, Section } from "./statistics_records";
import "./research.css";

type Group = [title: string, section: keyof KeyStatistics, rows: Array<[label: string, key: string]>];

const GROUPS: Group[] = [
  ["Valuation", "valuation", [
    ["Current PE Ratio (Annualised)", "peRatioAnnualised"],
    ["Current PE Ratio (TTM)", "peRatioTtm"],
    ["Current PE Ratio", "peRatio"],
    ["Current Price to Sales (TTM)", "priceToSalesTtm"],
    ["Current Price to Book Value", "priceToBook"],
    ["Current Price to Cashflow (TTM)", "priceToCashFlowTtm"],
    ["Current Price to Free Cashflow (TTM)", "priceToFreeCashFlow"],
    ["EV to EBITDA (TTM)", "evToEbitdaTtm"],
  ]],
  ["Per Share", "perShare", [
    ["Current EPS (TTM)", "epsTtm"],
    ["Current EPS (Annualised)", "epsAnnualised"],
    ["Revenue Per Share (TTM)", "revenuePerShare"],
    ["Cash Per Share (Quarter)", "cashPerShare"],
    ["Current Book Value Per Share", "bookValuePerShare"],
    ["Free Cashflow Per Share", "freeCashFlowPerShare"],
  ]],
  ["Solvency", "solvency", [
    ["Current Ratio (Quarter)", "currentRatioQuarter"],
    ["Quick Ratio (Quarter)", "quickRatioQuarter"],
    ["Debt to Equity Ratio (Quarter)", "debtToEquityRatioQuarter"],
  ]],
  ["Profitability", "profitability", [
    ["Return on Assets (TTM)", "returnAssets"],
    ["Return on Equity (TTM)", "returnEquity"],
    ["Gross Profit Margin (Quarter)", "grossProfitMargin"],
    ["Operating Profit Margin (Quarter)", "operatingProfitMargin"],
    ["Net Profit Margin (Quarter)", "netProfitMargin"],
  ]],
  ["Dividend", "dividend", [
    ["Dividend (TTM)", "dividend"],
    ["Payout Ratio", "payoutRatio"],
    ["Dividend Yield", "dividendYield"],
    ["Latest Dividend Ex-Date", "latestDividend"],
  ]],
];

const STATEMENTS: Group[] = [
  ["Income Statement", "incomeStatement", [
    ["Revenue (TTM)", "revenueTtm"],
    ["Gross Profit (TTM)", "grossProfitTtm"],
    ["EBITDA (TTM)", "ebitdaTtm"],
    ["Net Income (TTM)", "netIncomeTtm"],
  ]],
  ["Balance Sheet", "balanceSheet", [
    ["Cash (Quarter)", "cashQuarter"],
    ["Total Assets (Quarter)", "totalAssetsQuarter"],
    ["Total Liabilities (Quarter)", "totalLiabilitiesQuarter"],
    ["Short-term Debt (Quarter)", "shortTermDebtQuarter"],
    ["Long-term Debt (Quarter)", "longTermDebtQuarter"],
    ["Total Debt (Quarter)", "totalDebtQuarter"],
    ["Total Equity", "totalEquity"],
    ["Net Debt (Quarter)", "netDebtQuarter"],
  ]],
  ["Cash Flow Statement", "cashFlowStmt", [
    ["Cash from Operations (TTM)", "cashFromOpsTtm"],
    ["Cash from Investing (TTM)", "cashFromInvTtm"],
    ["Cash from Financing (TTM)", "cashFromFinTtm"],
    ["Capex (TTM)", "capexTtm"],
    ["Free Cash Flow (TTM)", "freeCashFlowTtm"],
  ]],
  ["Growth", "growth", [
    ["Revenue (Quarter YoY Growth)", "revenueQuarterYoy"],
    ["Revenue (YTD YoY Growth)", "revenueYtdYoy"],
    ["Revenue (Annual YoY Growth)", "revenueAnnualYoy"],
    ["Net Income (Quarter YoY Growth)", "netIncomeQuarterYoy"],
    ["Net Income (YTD YoY Growth)", "netIncomeYtdYoy"],
    ["Net Income (Annual YoY Growth)", "netIncomeAnnualYoy"],
    ["EPS (Quarter YoY Growth)", "epsQuarterYoy"],
    ["EPS (YTD YoY Growth)", "epsYtdYoy"],
    ["EPS (Annual YoY Growth)", "epsAnnualYoy"],
  ]],
];

function GroupView({ stats, group: [title, section, rows] }: { stats: KeyStatistics; group: Group }) {
  const values = (stats[section] ?? {}) as Section;
  const shown = rows.filter(([, key]) => values[key]);
  if (shown.length === 0) return null;
  return (
    <div className="kp-ks-group" data-testid={`ks-${section}`}>
      <div className="kp-ks-head">{title}</div>
      {shown.map(([label, key]) => (
        <div key={key} className="kp-ks-row">
          <span>{label}</span>
          <span>{values[key]}</span>
        </div>
      ))}
    </div>
  );
}

const FIGURES = [
  ["Net Income", "netIncome"],
  ["EPS", "eps"],
  ["Revenue", "revenue"],
] as const;

function cells(labels: readonly string[], row: readonly QuarterlyValue[] | undefined) {
  return labels.map((_, i) => <td key={i}>{row?.[i]?.value ?? ""}</td>);
}

function PeriodTable({ stats }: { stats: KeyStatistics }) {
  const [figure, setFigure] = useState<(typeof FIGURES)[number][1]>("netIncome");
  const table = stats[figure];
  const labels = table?.keystatistic ?? [];
  const rows: Array<[string, QuarterlyValue[] | undefined]> = [
    ["Q1", table?.q1],
    ["Q2", table?.q2],
    ["Q3", table?.q3],
    ["Q4", table?.q4],
    ["Annualized", table?.annualized],
    ["TTM", table?.ttm],
  ];
  const dividends: Array<[string, QuarterlyValue[] | undefined]> = [
    ["Dividend (TTM)", stats.dividendYear?.dividendTtm],
    ["Payout Ratio", stats.dividendYear?.payOutRatio],
    ["Dividend Yield", stats.dividendYear?.dividendYield],
  ];
  return (
    <div>
      <div className="kp-ks-figures" role="tablist">
        {FIGURES.map(([label, key]) => (
          <button key={key} type="button" role="tab" aria-selected={figure === key} className={figure === key ? "kp-ks-on" : ""} onClick={() => setFigure(key)}>
            {label}
          </button>
        ))}
      </div>
      <div className="kp-ks-scroll">
        <table className="kp-ks-table" data-testid="ks-period-table">
          <thead>
            <tr>
              <th>Period (IDR)</th>
              {labels.map((l) => (
                <th key={l}>{l}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows
              .filter(([, row]) => (row?.length ?? 0) > 0)
              .map(([label, row]) => (
                <tr key={label}>
                  <th>{label}</th>
                  {cells(labels, row)}
                </tr>
              ))}
            <tr className="kp-ks-spacer">
              <td colSpan={labels.length + 1} />
            </tr>
            {dividends
              .filter(([, row]) => (row?.length ?? 0) > 0)
              .map(([label, row]) => (
                <tr key={label}>
                  <th>{label}</th>
                  {cells(labels, row)}
                </tr>
              ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

export function KeyStatsTab({ stockCode }: { stockCode: string }) {
  const { data, error, loading, retry } = useCommandData(() => fetchKeyStatistics(stockCode), stockCode || null);
  const plain: Array<[string, string]> = data
    ? ([
        ["Market Cap", data.marketCap],
        ["Share Outstanding", data.shareOutstanding],
        ["Free Float", data.freeFloat],
      ] as Array<[string, string]>).filter(([, v]) => v)
    : [];
  return (
    <DataStateWrapper loading={loading} error={error} isEmpty={!data} emptyMessage="No key stats data available" onRetry={retry}>
      {data && (
        <div className="kp-ks" data-testid="key-stats">
          <PeriodTable stats={data} />
          <div className="kp-ks-group">
            {plain.map(([label, value]) => (
              <div key={label} className="kp-ks-row">
                <span>{label}</span>
                <span>{value}</span>
              </div>
            ))}
          </div>
          {GROUPS.map((g) => (
            <GroupView key={g[0]} stats={data} group={g} />
          ))}
          {data.dividendHistory?.length > 0 && (
            <div className="kp-ks-group" data-testid="ks-dividend-history">
              <div className="kp-ks-head">Dividend History</div>
              <table className="kp-ks-table">
                <thead>
                  <tr>
                    <th>Period</th>
                    <th>Dividend</th>
                    <th>Yield</th>
                    <th>Ex-Date</th>
                    <th>Pay Date</th>
                  </tr>
                </thead>
                <tbody>
                  {data.dividendHistory.map((d, i) => (
                    <tr key={i}>
                      <td>{d.period}</td>
                      <td>{d.dividend}</td>
                      <td>{d.yield}</td>
                      <td>{d.exDate}</td>
                      <td>{d.payDate}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
          {STATEMENTS.map((g) => (
            <GroupView key={g[0]} stats={data} group={g} />
          ))}
        </div>
      )}
    </DataStateWrapper>
  );
}

// The stock detail's Seasonality tab: the monthly returns of the chosen years with their average and
// the share of years up; a newer answer replaces an older one, a late older one is dropped.
import { useEffect, useMemo, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { PickList } from "../../components/forms/pick_list";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { MONTHS, percentColour, returnColour, returnText, seasonTable, seasonYears } from "./seasonality_rules";
import { fetchSeasonality } from "./statistics_loaders";
import "./research.css";

function Cell({ value }: { value: number | null }) {
  return (
    <td className="kp-season-cell" style={{ background: returnColour(value) }}>
      {returnText(value)}
    </td>
  );
}

export function SeasonalityTab({ stockCode }: { stockCode: string }) {
  const { data, error, loading, retry } = useCommandData(() => fetchSeasonality(stockCode), stockCode || null);
  const years = useMemo(() => seasonYears(data?.data ?? []), [data]);
  const [start, setStart] = useState("");
  const [end, setEnd] = useState("");
  useEffect(() => {
    setStart(years[years.length - 1] ?? "");
    setEnd(years[0] ?? "");
  }, [years]);
  const table = useMemo(() => seasonTable(data?.data ?? [], start, end), [data, start, end]);
  return (
    <DataStateWrapper loading={loading} error={error} isEmpty={years.length === 0} emptyMessage="No seasonality data available" onRetry={retry}>
      <div className="kp-season" data-testid="seasonality">
        <div className="kp-season-range">
          <span>Pilih Tahun</span>
          <PickList
            value={start}
            options={years.filter((y) => Number(y) <= Number(end)).map((y) => ({ value: y, label: y }))}
            onChange={(v: string) => setStart(v)}
          />
          <span>Sampai</span>
          <PickList
            value={end}
            options={years.filter((y) => Number(y) >= Number(start)).map((y) => ({ value: y, label: y }))}
            onChange={(v: string) => setEnd(v)}
          />
        </div>
        <div className="kp-ks-scroll">
          <table className="kp-ks-table kp-season-table">
            <thead>
              <tr>
                <th>Tahun</th>
                {MONTHS.map((m) => (
                  <th key={m}>{m}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              <tr data-testid="season-average">
                <th>Rata-rata</th>
                {table.average.map((v, i) => (
                  <Cell key={i} value={v} />
                ))}
              </tr>
              {table.years.map((y) => (
                <tr key={y.year} data-testid={`season-${y.year}`}>
                  <th>{y.year}</th>
                  {y.months.map((v, i) => (
                    <Cell key={i} value={v} />
                  ))}
                </tr>
              ))}
              <tr className="kp-ks-spacer">
                <td colSpan={13} />
              </tr>
              <tr data-testid="season-percent">
                <th>Persentase</th>
                {table.percent.map((v, i) => (
                  <td key={i} className="kp-season-cell" style={{ background: percentColour(v) }}>
                    {v}%
                  </td>
                ))}
              </tr>
            </tbody>
          </table>
        </div>
      </div>
    </DataStateWrapper>
  );
}

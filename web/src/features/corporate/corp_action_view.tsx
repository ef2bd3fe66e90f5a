// A stock's corporate actions as the stock detail's "Corp Action" tab shows them: one card per
// action, all kinds (the latest of each) or every action of one kind.
import { useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { PickList } from "../../components/forms/pick_list";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { getCorpActions } from "../../libraries/commands.generated";
import "./corporate.css";

export interface CorpActionItem {
  type: string;
  [member: string]: unknown;
}

export const CORP_ACTION_FILTERS = [
  { value: "", label: "Semua" },
  { value: "RUPS", label: "RUPS" },
  { value: "Dividend", label: "Dividen" },
  { value: "Stock Split", label: "Stock Split" },
  { value: "Reverse Split", label: "Reverse Split" },
  { value: "Right Issue", label: "Right Issues" },
  { value: "Warrant", label: "Warrant" },
];

const SPLIT_ROWS: [string, string][] = [["Ratio", "ratio"], ["Cum Date", "cumDate"], ["Ex Date", "exDate"], ["Recording Date", "recordingDate"], ["Split Factor", "splitFactor"]];
const ROWS: Record<string, [string, string][]> = {
  RUPS: [["Date", "date"], ["Time", "time"], ["Venue", "venue"]],
  Dividend: [["Cum Date", "cumDate"], ["Ex Date", "exDate"], ["Recording Date", "recordingDate"], ["Dividend", "dividend"], ["Payment Date", "paymentDate"]],
  "Right Issue": [["Ratio", "ratio"], ["Factor", "factor"], ["Price", "price"], ["Cum Date", "cumDate"], ["Ex Date", "exDate"], ["Recording Date", "recordingDate"], ["Trading Start", "tradingStart"], ["Trading End", "tradingEnd"]],
  "Stock Split": SPLIT_ROWS,
  "Reverse Split": SPLIT_ROWS,
  Warrant: [["Trading Start", "tradingStart"], ["Trading End", "tradingEnd"], ["Exercise Price", "exercisePrice"], ["Exercise Start", "exerciseStart"], ["Exercise End", "exerciseEnd"]],
};

/** "" (Semua): the first item of each type; a type: every item of it. */
export function shownCorpActions(items: readonly CorpActionItem[], filter: string): CorpActionItem[] {
  if (filter) return items.filter((i) => i.type === filter);
  const seen = new Set<string>();
  return items.filter((i) => !seen.has(i.type) && (seen.add(i.type), true));
}

/** The card's label and value rows; "-" for an empty value. */
export const corpActionRows = (item: CorpActionItem): [string, string][] =>
  (ROWS[item.type] ?? []).map(([label, member]) => {
    const v = item[member];
    return [label, v === undefined || v === null || v === "" ? "-" : String(v)];
  });

export function CorpActionView({ stockCode }: { stockCode: string }) {
  // A new stock is a new load.
  return stockCode ? <StockCorpActions key={stockCode} stockCode={stockCode} /> : <div className="kp-corp-empty">No corp action data available</div>;
}

function StockCorpActions({ stockCode }: { stockCode: string }) {
  const { data, loading, error, retry } = useCommandData(() => getCorpActions<{ list?: CorpActionItem[] | null }>(stockCode));
  const [filter, setFilter] = useState("");
  const items = Array.isArray(data?.list) ? data.list : [];
  const shown = shownCorpActions(items, filter);
  return (
    <div className="kp-corp-stock-view" data-testid="corp-action-view" data-stock={stockCode}>
      <DataStateWrapper loading={loading} error={error} isEmpty={items.length === 0} emptyMessage="No corp action data available" onRetry={retry}>
        <div className="kp-corp-filters">
          <PickList label="Corporate action" style={{ width: 130 }} value={filter} options={CORP_ACTION_FILTERS} onChange={setFilter} />
        </div>
        {shown.length === 0 && <div className="kp-corp-empty">No Data</div>}
        {shown.map((item, i) => (
          <div key={`${item.type}-${i}`} className="kp-corp-action-card" data-testid="corp-action-card" data-type={item.type}>
            <h5>{item.type}</h5>
            <dl className="kp-corp-rows">
              {corpActionRows(item).map(([label, value]) => (
                <div key={label} style={{ display: "contents" }}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
          </div>
        ))}
      </DataStateWrapper>
    </div>
  );
}

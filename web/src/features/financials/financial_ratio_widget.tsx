// Financial Ratio: a company's valuation and key ratios of its latest year.
import { useMemo, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { loadRatios } from "./financial_loaders";
import type { RatioRow } from "./financial_rules";
import { StockChoice, savedStock } from "./stock_choice";
import "./financials.css";

const TABS = ["Valuation", "Key Ratio Analysis"] as const;

export default function FinancialRatioWidget({ record }: WidgetComponentProps) {
  const stockCode = savedStock(record.item_data);
  const [tab, setTab] = useState(0);
  const { data, error, loading, retry } = useCommandData(() => loadRatios(stockCode), stockCode);
  const rows = data ? (tab === 0 ? data.valuation : data.keyRatio) : null;
  const columns = useMemo<ColumnDef<RatioRow>[]>(
    () => [
      {
        id: "label",
        header: "",
        size: 260,
        cell: ({ row }) => (row.heading ? <b>{row.label}</b> : row.label),
      },
      { id: "value", header: data?.year ?? "", size: 160, cell: ({ row }) => <span className="kp-fin-centre">{row.value}</span> },
    ],
    [data?.year],
  );
  return (
    <Widget id={record.id} title="Financial Ratio" width={record.width || 810} height={record.height || 290}>
      <div className="kp-fin" data-testid="financial-ratio">
        <div className="kp-fin-bar">
          <StockChoice widgetId={record.id} stockCode={stockCode} />
          <div role="tablist" className="kp-fin-tabs">
            {TABS.map((name, i) => (
              <TabCustom_default key={name} selected={tab === i} onClick={() => setTab(i)}>
                {name}
              </TabCustom_default>
            ))}
          </div>
        </div>
        <div className="kp-fin-body">
          <DataStateWrapper loading={loading} error={error} isEmpty={!rows} emptyMessage="Empty Data" onRetry={retry}>
            {rows && <Table columns={columns} data={rows} rowHeight={24} emptyText="Empty Data" />}
          </DataStateWrapper>
        </div>
      </div>
    </Widget>
  );
}

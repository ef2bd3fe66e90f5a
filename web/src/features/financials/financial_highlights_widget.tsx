// Financial Highlights: a company's yearly balance sheet, income statement and cash flow, one row per
// line and one column per year, newest first.
import { useMemo, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { loadHighlights } from "./financial_loaders";
import type { StatementRow, StatementTable } from "./financial_rules";
import { StockChoice, savedStock } from "./stock_choice";
import "./financials.css";

const TABS = ["Balance Sheet", "Income Statement", "Cash Flow"] as const;

function StatementView({ table }: { table: StatementTable }) {
  const columns = useMemo<ColumnDef<StatementRow>[]>(
    () => [
      { id: "label", header: "", size: 160, cell: ({ row }) => <span className="kp-fin-centre">{row.label}</span> },
      ...table.columns.map<ColumnDef<StatementRow>>((period) => ({
        id: period,
        header: period,
        size: 110,
        cell: ({ row }) => <span className="kp-fin-centre">{row.values[period] ?? "0"}</span>,
      })),
    ],
    [table.columns],
  );
  return <Table columns={columns} data={table.rows} rowHeight={24} emptyText="Empty Data" />;
}

export default function FinancialHighlightsWidget({ record }: WidgetComponentProps) {
  const stockCode = savedStock(record.item_data);
  const [tab, setTab] = useState(0);
  const { data, error, loading, retry } = useCommandData(() => loadHighlights(stockCode), stockCode);
  const table = data ? [data.balance, data.income, data.cashFlow][tab] : null;
  return (
    <Widget id={record.id} title="Financial Highlights" width={record.width || 810} height={record.height || 340}>
      <div className="kp-fin" data-testid="financial-highlights">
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
          <DataStateWrapper loading={loading} error={error} isEmpty={!table} emptyMessage="Empty Data" onRetry={retry}>
            {table && <StatementView table={table} />}
          </DataStateWrapper>
        </div>
      </div>
    </Widget>
  );
}

// Financial Highlights: a company's yearly balance sheet, income statement and cash flow, one row per
// line and one column per year, newest first.
import { useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { loadHighlights } from "./financial_loaders";
import type { StatementRow, StatementTable } from "./financial_rules";
import { FinancialBody, savedStock } from "./financial_body";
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
  const load = useCommandData(() => loadHighlights(stockCode), stockCode);
  const { data } = load;
  const table = data ? [data.balance, data.income, data.cashFlow][tab] : null;
  return (
    <Widget id={record.id} title="Financial Highlights" width={record.width || 810} height={record.height || 340}>
      <FinancialBody widgetId={record.id} testId="financial-highlights" stockCode={stockCode} tabs={TABS} tab={tab} onTab={setTab} state={load}>
        {table && <StatementView table={table} />}
      </FinancialBody>
    </Widget>
  );
}

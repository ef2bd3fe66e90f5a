// Financial Ratio: a company's valuation and key ratios of its latest year.
import { useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { loadRatios } from "./financial_loaders";
import type { RatioRow } from "./financial_rules";
import { FinancialBody, savedStock } from "./financial_body";
import "./financials.css";

const TABS = ["Valuation", "Key Ratio Analysis"] as const;

export default function FinancialRatioWidget({ record }: WidgetComponentProps) {
  const stockCode = savedStock(record.item_data);
  const [tab, setTab] = useState(0);
  const load = useCommandData(() => loadRatios(stockCode), stockCode);
  const { data } = load;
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
      <FinancialBody widgetId={record.id} testId="financial-ratio" stockCode={stockCode} tabs={TABS} tab={tab} onTab={setTab} state={load}>
        {rows && <Table columns={columns} data={rows} rowHeight={24} emptyText="Empty Data" />}
      </FinancialBody>
    </Widget>
  );
}

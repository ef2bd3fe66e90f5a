// Comparison: up to three funds side by side (their figures, custodian banks and NAV lines over a
// range), and the simulation of any of them.
import { useEffect, useState } from "react";

import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getAsmgProductDetail } from "../../libraries/commands.generated";
import { capitalised, fundAum, fundNav, fundPercent, percentClass } from "./fund_format";
import { FundSearchPicker, NavChart, RangeButtons, type Range } from "./fund_parts";
import { useMutualFundStore, type Fund } from "./fund_store";
import { SimulationForm } from "./simulation";

interface ComparisonData {
  selectedFund?: Array<string | undefined>;
  filterRange?: Range;
  chartType?: number;
}

export default function ComparisonWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const saved = (record.item_data ?? {}) as ComparisonData;
  const [slots, setSlots] = useState<Array<string | undefined>>(saved.selectedFund ?? [undefined, undefined, undefined]);
  const [range, setRange] = useState<Range>(saved.filterRange ?? "1m");
  const [custodians, setCustodians] = useState<Record<string, string>>({});
  const chosen = slots.map((s) => funds.find((f) => f.id === s)).filter((f): f is Fund => !!f);

  useEffect(() => {
    useWidgetStore.getState().updateWidget(record.id, { item_data: { selectedFund: slots, filterRange: range, chartType: 0 } });
  }, [record.id, slots, range]);
  useEffect(() => {
    for (const code of slots) {
      if (!code || custodians[code] !== undefined) continue;
      getAsmgProductDetail<Array<{ custodian?: unknown }>>(code, 0)
        .then((d) => setCustodians((c) => ({ ...c, [code]: String(d?.[0]?.custodian ?? "") })))
        .catch((e) => console.error(e, "Failed invoke get asmg product detail"));
    }
  }, [slots, custodians]);

  const row = (label: string, value: (f: Fund) => React.ReactNode) => (
    <tr>
      <th>{label}</th>
      {chosen.map((f) => (
        <td key={String(f.id)}>{value(f)}</td>
      ))}
    </tr>
  );
  return (
    <Widget id={record.id} title="Comparison" width={record.width} height={record.height} minWidth={500} minHeight={400}>
      <div className="kp-funds" data-testid="fund-comparison" style={{ overflow: "auto" }}>
        <div className="kp-funds-toolbar">
          {[0, 1, 2].map((k) => (
            <FundSearchPicker
              key={k}
              label={`Compared fund ${k + 1}`}
              funds={funds.filter((f) => !slots.includes(String(f.id)) || slots[k] === f.id)}
              value={slots[k]}
              onChange={(code) => setSlots((s) => s.map((v, i) => (i === k ? code : v)))}
            />
          ))}
        </div>
        <RangeButtons value={range} onChange={setRange} />
        {chosen.length > 0 && <NavChart funds={chosen} range={range} relative height={180} width={record.width - 24} />}
        {chosen.length > 0 && (
          <table className="kp-fund-facts" style={{ display: "table" }}>
            <tbody>
              {row("Type", (f) => capitalised(f.typeDesc))}
              {row("NAV", (f) => fundNav(f.nav))}
              {row("Return 1Y", (f) => <span className={percentClass(f.perf1y)}>{fundPercent(f.perf1y)}</span>)}
              {row("AUM", (f) => fundAum(f.aum))}
              {row("Custodian Bank", (f) => custodians[String(f.id)] || "-")}
            </tbody>
          </table>
        )}
        <SimulationForm funds={chosen.length > 0 ? chosen : funds} product={chosen[0] ? String(chosen[0].id) : undefined} id={`${record.id}-sim`} />
      </div>
    </Widget>
  );
}

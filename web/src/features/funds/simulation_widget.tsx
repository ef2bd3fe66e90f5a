// Investment Simulation.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useMutualFundStore } from "./fund_store";
import { SimulationForm } from "./simulation";

export default function SimulationWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const product = (record.item_data as { product?: string } | undefined)?.product;
  return (
    <Widget id={record.id} title="Investment Simulation" width={record.width} height={record.height} minWidth={420} minHeight={300}>
      <SimulationForm funds={funds} product={product} id={record.id} />
    </Widget>
  );
}

// Market Info: a frame an older layout may hold; it has nothing to show yet.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import "./settings.css";

export default function MarketInfoWidget({ record }: WidgetComponentProps) {
  return (
    <Widget id={record.id} title="Market Info" width={record.width} height={record.height}>
      <div className="kp-market-info" data-testid="market-info">
        Market Info
      </div>
    </Widget>
  );
}

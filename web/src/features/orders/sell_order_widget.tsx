import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { OrderWidget } from "./order_widget";

export default function SellOrderWidget({ record }: WidgetComponentProps) {
  return <OrderWidget record={record} side="sell" />;
}

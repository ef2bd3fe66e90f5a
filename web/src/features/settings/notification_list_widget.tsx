// The notification list in a frame, as an older layout keeps it.
import { NotificationWidget } from "../../components/notifications/notification_widget";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";

export default function NotificationListWidget({ record }: WidgetComponentProps) {
  return (
    <Widget id={record.id} title="Notification" width={record.width} height={record.height}>
      <NotificationWidget />
    </Widget>
  );
}

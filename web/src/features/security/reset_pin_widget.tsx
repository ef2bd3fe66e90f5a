// Change PIN through a code: the back end sends a code, then the new PIN is set twice over. The
// title follows the step.
import { useState } from "react";

import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { ResetPinWidget as ResetPinSteps } from "../../components/pin/pin_widgets";
import { useCloseWidget } from "./security_widget_close";

export const RESET_PIN_FRAME = { width: 420, height: 300 } as const;

export default function ResetPinWidget({ record }: WidgetComponentProps) {
  const close = useCloseWidget(record.id);
  const [title, setTitle] = useState("OTP Code");
  return (
    <Widget id={record.id} title={title} {...RESET_PIN_FRAME} noMax noResize>
      <ResetPinSteps onClose={close} onTitle={setTitle} />
    </Widget>
  );
}

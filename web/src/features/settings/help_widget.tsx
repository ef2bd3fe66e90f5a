// Help: the broker's call centre by phone and e-mail; a click copies the number or the address.
import { toast } from "sonner";

import { Icon } from "../../components/common/icons";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { config } from "../../libraries/config";
import "./settings.css";

export const HELP_TEXT = { numberCopied: "Number Copied", emailCopied: "E-mail Copied", hours: "(Monday-Friday 09:00-17:00)" } as const;

async function copy(text: string, done: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    toast.success(done);
  } catch (e) {
    console.error("Failed invoke copy text to clipboard", e);
  }
}

export default function HelpWidget({ record }: WidgetComponentProps) {
  const phone = config("CALL_CENTER_PHONE");
  const email = config("CALL_CENTER_EMAIL");
  return (
    <Widget id={record.id} title="Help" width={record.width} height={record.height}>
      <div className="kp-help" data-testid="help">
        <h3>
          Need Help?
          <br /> Talk to us!
        </h3>
        <div className="kp-help-cards">
          <button type="button" className="kp-help-card" onClick={() => void copy(phone, HELP_TEXT.numberCopied)}>
            <Icon name="headphone" size={20} />
            <span>Call Center</span>
            <b>{phone || "-"}</b>
            <small>{HELP_TEXT.hours}</small>
          </button>
          <button type="button" className="kp-help-card" onClick={() => void copy(email, HELP_TEXT.emailCopied)}>
            <Icon name="envelope" size={20} />
            <span>E-mail</span>
            <b>{email || "-"}</b>
          </button>
        </div>
      </div>
    </Widget>
  );
}

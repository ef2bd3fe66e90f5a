// The gain and loss and the investment journey as widgets of their own, which saved workspaces
// may hold beside the Portfolio.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { GainLossTab } from "./gain_loss_tab";
import { InvestmentJourneyTab } from "./investment_journey_tab";
import "./portfolio.css";

export function GainLossWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const pinOk = usePinValidationStore((s) => s.pinAuthenticated);
  return (
    <Widget id={record.id} title="Gain/Loss" width={record.width} height={record.height}>
      <div className="kp-portfolio">
        <GainLossTab account={account} locked={!pinOk} />
      </div>
    </Widget>
  );
}

export function InvestmentJourneyWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const pinOk = usePinValidationStore((s) => s.pinAuthenticated);
  return (
    <Widget id={record.id} title="Investment Journey" width={record.width} height={record.height}>
      <div className="kp-portfolio">
        <InvestmentJourneyTab account={account} locked={!pinOk} />
      </div>
    </Widget>
  );
}

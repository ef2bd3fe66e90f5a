// Set Alerts: the user's six alert switches, as an older layout keeps them; only "Trade Done" can be
// switched, through the back end's alert subscription, and its state is kept for every window.
import { useState } from "react";
import { toast } from "sonner";

import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAlertStore, type AlertState } from "../../context/stores/alert_store";
import { setAlert } from "../../libraries/commands.generated";
import { isPermissionGranted, requestPermission } from "../../libraries/plugins/notification";
import { rejectionText } from "../../libraries/request_error";
import "./settings.css";

type Switch = Extract<keyof AlertState, `alert${string}Enable`>;
type Setter = Extract<keyof AlertState, `setAlert${string}`>;

interface AlertRow {
  parameter: string;
  name: string;
  state: Switch;
  set: Setter;
  pressable: boolean;
}

export const ALERTS: readonly AlertRow[] = [
  { parameter: "alert-corporate-action-calendar", name: "Corporate Action Calendar", state: "alertCorporateActionCalendarEnable", set: "setAlertCorporateActionCalendarEnable", pressable: false },
  { parameter: "alert-marketing-campaign", name: "Marketing Campaign", state: "alertMarketingCampaignEnable", set: "setAlertMarketingCampaignEnable", pressable: false },
  { parameter: "alert-ipo-and-tender-offer", name: "IPO & Tender Offer", state: "alertIpoAndTenderOfferEnable", set: "setAlertIpoAndTenderOfferEnable", pressable: false },
  { parameter: "eq_trade", name: "Trade Done", state: "alertTradeDoneEnable", set: "setAlertTradeDoneEnable", pressable: true },
  { parameter: "alert-rebalancing-reminder", name: "Rebalancing Reminder", state: "alertRebalancingReminderEnable", set: "setAlertRebalancingReminderEnable", pressable: false },
  { parameter: "alert-trading-ideas", name: "Trading Ideas", state: "alertTradingIdeasEnable", set: "setAlertTradingIdeasEnable", pressable: false },
];

export const ALERT_TEXT = { saved: "Set alert saved", removed: "Set alert removed" } as const;

/** The body of an on/off subscription: one switch, no key and no input. */
export const onOffBody = (parameter: string, on: boolean) => ({
  subsType: 1,
  alertInfo: { alertKey: null, alertData: { alertType: 1, parameter, inputType: 0, alertOnOff: on, alertInput: null } },
});

async function askForNotices(): Promise<void> {
  try {
    if (await isPermissionGranted()) return;
    console.info("[alerts] notification permission:", await requestPermission());
  } catch (e) {
    console.error("[alerts] notification permission", e);
  }
}

export default function SetAlertWidget({ record }: WidgetComponentProps) {
  const alerts = useAlertStore();
  const [busy, setBusy] = useState(false);

  async function press(row: AlertRow) {
    const on = !alerts[row.state];
    setBusy(true);
    try {
      await askForNotices();
      const answer = await setAlert<{ message?: unknown } | null>(onOffBody(row.parameter, on));
      const message = String(answer?.message ?? "");
      if (message !== "success") {
        toast.warning(message);
        return;
      }
      useAlertStore.getState()[row.set](on);
      toast.success(on ? ALERT_TEXT.saved : ALERT_TEXT.removed);
    } catch (e) {
      toast.error(rejectionText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Widget id={record.id} title="Set Alerts" width={record.width} height={record.height} noMax>
      <table className="kp-alerts" data-testid="set-alerts">
        <tbody>
          {ALERTS.map((row) => {
            const on = alerts[row.state];
            return (
              <tr key={row.parameter} data-alert={row.parameter}>
                <td>{row.name}</td>
                <td>
                  <button
                    type="button"
                    className="kp-alert-switch"
                    data-on={on}
                    aria-pressed={on}
                    aria-label={`${row.name} ${on ? "ON" : "OFF"}`}
                    disabled={!row.pressable || busy}
                    onClick={() => void press(row)}
                  >
                    {on ? "ON" : "OFF"}
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Widget>
  );
}

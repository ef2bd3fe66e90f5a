// The title-bar switch of an order widget: whether it asks before sending.
import { InputToggle } from "../forms/controls";
import { Tooltip } from "../common/overlays";
import { CONFIRMATION_FLAG, useOrderConfirmationStore, type ConfirmationKind } from "../../context/stores/order_confirmation_store";
import { track } from "../../libraries/analytics/analytics";
import { trackOrderConfirmationToggled } from "./widget_lock";

const WIDGET_NAME: Record<ConfirmationKind, string> = {
  fast: "Fast_Order",
  buy: "Buy_Order",
  sell: "Sell_Order",
  simple: "Simple_Order",
  amend: "Amend_Order",
  withdraw: "Withdraw_Order",
};

export function OrderConfirmationToggle({ kind }: { kind: ConfirmationKind }) {
  const checked = useOrderConfirmationStore((s) => s[CONFIRMATION_FLAG[kind]]);
  return (
    <Tooltip content="Confirmation">
      <span data-testid={`confirmation-toggle-${kind}`} onMouseDown={(e) => e.stopPropagation()}>
        <InputToggle
          label="Confirmation"
          checked={checked}
          onChange={(next) => {
            trackOrderConfirmationToggled(WIDGET_NAME[kind], next ? "ON" : "OFF");
            track(`${kind}-order-confirmation-toggle`, { isChecked: next });
            useOrderConfirmationStore.getState().setShowConfirmation(kind, next);
          }}
        />
      </span>
    </Tooltip>
  );
}

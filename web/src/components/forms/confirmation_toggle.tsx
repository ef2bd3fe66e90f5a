// The confirmation switch of an order widget's title bar: "On" asks before sending.
import { Tooltip } from "../common/overlays";
import { useOrderConfirmationStore, type ConfirmationKind } from "../../context/stores/order_confirmation_store";
import { InputToggle } from "./controls";

export function OrderConfirmationToggle({ kind }: { kind: ConfirmationKind }) {
  const on = useOrderConfirmationStore((s) => s.asks(kind));
  return (
    <Tooltip content="Confirmation">
      <span data-testid={`confirmation-${kind}`}>
        <InputToggle checked={on} label="Confirmation" onChange={(next) => useOrderConfirmationStore.getState().setAsks(kind, next)} />
      </span>
    </Tooltip>
  );
}

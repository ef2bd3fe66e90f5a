// The confirmation over an order widget: what will be sent, the send button (Enter) and Cancel
// (Escape); the arrows move between the two. While the order is on its way the button is disabled
// and a held or repeated Enter sends nothing more.
import { useLayoutEffect, useRef, type KeyboardEvent } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { useStockInit } from "../../context/stores/stock_init_store";
import { confirmationRows } from "./order_requests";
import type { OrderFormValues, Side } from "./order_rules";
import { useSending } from "./order_submit";

export interface OrderConfirmationProps {
  side: Side;
  values: OrderFormValues;
  onSend(): void;
  onCancel(): void;
}

export function OrderConfirmation({ side, values, onSend, onCancel }: OrderConfirmationProps) {
  const sending = useSending(side);
  const companyName = useStockInit((s) => s.getStockData(values.stockCode)?.stockname);
  const send = useRef<HTMLButtonElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  // In the commit, not after the paint: an Enter pressed as the dialog shows reaches it.
  useLayoutEffect(() => send.current?.focus(), []);

  const keys = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Escape") {
      e.preventDefault();
      onCancel();
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (e.repeat || sending) return;
      if (document.activeElement === cancel.current) onCancel();
      else onSend();
    } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const active = document.activeElement;
      if (active === send.current) cancel.current?.focus();
      else if (active === cancel.current) send.current?.focus();
      else (e.key === "ArrowUp" ? send : cancel).current?.focus();
    }
  };

  return (
    <div className="kp-order-backdrop" onKeyDown={keys}>
      <div role="dialog" aria-label="Order Confirmation" className="kp-order-confirmation" data-testid={`order-confirmation-${side}`}>
        <div className="kp-order-dialog-title">
          <span>Order Confirmation</span>
          <button type="button" className="kp-icon-button" aria-label="Close" onClick={onCancel}>
            ×
          </button>
        </div>
        <dl className="kp-order-rows">
          {confirmationRows(side, values, companyName).map(([label, value]) => (
            <div key={label}>
              <dt>{label}</dt>
              <dd className="mp-mask">{value}</dd>
            </div>
          ))}
        </dl>
        <div className="kp-order-dialog-actions">
          <button ref={send} type="button" className={`kp-order-submit kp-order-submit-${side}`} disabled={sending} onClick={() => !sending && onSend()}>
            {sending ? <LoadingSpinner size={14} /> : side}
          </button>
          <button ref={cancel} type="button" className="kp-order-cancel" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}

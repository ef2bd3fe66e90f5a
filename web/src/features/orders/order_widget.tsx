// The Buy Order and Sell Order widgets: the form, the book of its stock, and the balance (buy) or
// position (sell) under them; the title bar carries the widget's confirmation switch.
import { Suspense, useEffect, useState } from "react";

import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { isProvided, Slot } from "../../components/widget/slot";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { resolveOrderValueBucket } from "../../libraries/analytics/reasons";
import type { OrderFormData } from "../../libraries/order_form_data";
import { useBuyingPowerStore } from "./buying_power_store";
import { OrderBottomTabs } from "./order_bottom_tabs";
import { OrderConfirmation } from "./order_confirmation";
import { tellThisWindow } from "./order_events";
import { OrderForm } from "./order_form";
import { formKey, useOrderFormStockStore } from "./order_form_store";
import { applyChange, isTrailingStop, ORDER_TYPE_NAMES, type OrderFormValues, type Side } from "./order_rules";
import { sendFromForm, type Placement } from "./order_submit";
import { useMarketEstimate } from "./stock_book";

const DURATION = { "0": "Day_Order", "1": "Good_Till_Cancelled", "2": "Good_Till_Date" } as const;

/**
 * What a sent order leaves in its form: the stock and price, nothing else; a failed one whose
 * outcome may be unknown leaves the form as it was.
 */
export function afterSending(side: Side, v: OrderFormValues, placed: Placement): OrderFormValues {
  if (placed === "failed") return v;
  return applyChange(side, v, { ordQty: 0, timeInForce: "0", split: "0,0,0", splitDelay: 0, splitMode: 0, ...(side === "buy" ? { limit_selector: "cash" as const } : {}) });
}

export function trackEntryCompleted(side: Side, v: OrderFormValues, entryPoint: string, confirmation: boolean) {
  track("order_entry_completed", {
    "Order Type": ORDER_TYPE_NAMES[v.order_type],
    "Stock Symbol": v.stockCode,
    "Order Side": side === "buy" ? "Buy" : "Sell",
    Price: v.ordPrice,
    Lot: v.ordQty,
    "Order Value Bucket": resolveOrderValueBucket(v.ordPrice * v.ordQty * 100),
    "Entry Point": entryPoint,
    "Confirmation Enabled": confirmation,
    "Order Duration": DURATION[v.timeInForce],
    "Split Order": v.splitMode > 0,
    ...(v.order_type === "market" ? { "Market Mode": v.marketType ?? "FAK" } : {}),
  });
}

/**
 * Loads what the form of an account and stock checks against: cash and buying power; the position
 * is the account's held stock as the layout keeps it (null when the stock is not held).
 */
export function useOrderFigures(side: Side, account: string, stockCode: string) {
  useEffect(() => {
    if (account) void useCashPositionStore.getState().setCashPosData(account);
  }, [account]);
  useEffect(() => {
    if (side === "buy" && account && stockCode) void useBuyingPowerStore.getState().setBuyingPower(account, stockCode);
  }, [side, account, stockCode]);
  return useStockPositionStore((s) => (stockCode ? s.getByClientCodeAndStockCode(account, stockCode) : undefined)) ?? null;
}

export function OrderWidget({ record, side }: WidgetComponentProps & { side: Side }) {
  const account = useAccountStore((s) => s.currentUserId);
  const values = useOrderFormStockStore((s) => s[formKey(side)]);
  const [confirming, setConfirming] = useState<OrderFormValues | null>(null);
  const estimate = useMarketEstimate(side, values.stockCode);
  const position = useOrderFigures(side, account, values.stockCode);
  const name = side === "buy" ? "Buy" : "Sell";
  const setValues = (next: OrderFormValues) => useOrderFormStockStore.getState().setForm(side, next);

  // A restored widget opens on its saved stock; the switches may have changed since the last start.
  useEffect(() => {
    const saved = (record.item_data ?? {}) as OrderFormData;
    if (saved.stockCode) useOrderFormStockStore.getState().setForm(side, { stockCode: saved.stockCode, ordPrice: saved.ordPrice ?? 0 });
    void useFeatureConfig.getState().fetchFeatureConfig();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // The chosen stock stays in the widget's data, so a restored workspace reopens it.
  useEffect(() => {
    const saved = (useWidgetStore.getState().widgetData.find((w) => w.id === record.id)?.item_data ?? {}) as OrderFormData;
    if (saved.stockCode !== values.stockCode) useWidgetStore.getState().updateWidget(record.id, { item_data: { ...saved, stockCode: values.stockCode } });
    if (values.stockCode) {
      const stock = useStockInit.getState().getStockData(values.stockCode);
      if (side === "buy") track("buy_order_stock_searched", { "Stock Symbol": values.stockCode, "Is Margin": stock?.is_margin === 1, "Is Sharia": stock?.is_syariah === 1 });
      else {
        const held = useStockPositionStore.getState().getByClientCodeAndStockCode(account, values.stockCode);
        track("sell_order_stock_searched", { "Stock Symbol": values.stockCode, "Is In Portfolio": !!held, "Available Lot": Math.floor((held?.sellQty ?? 0) / 100) });
      }
    }
  }, [values.stockCode]); // eslint-disable-line react-hooks/exhaustive-deps

  const send = async (v: OrderFormValues) => {
    const placed = await sendFromForm(side, v);
    if (placed === "dropped") return;
    setConfirming(null);
    setValues(afterSending(side, useOrderFormStockStore.getState()[formKey(side)], placed));
    tellThisWindow(side === "buy" ? "focusInputStockCodeBuy" : "focusInputStockCodeSell");
  };

  const submit = (v: OrderFormValues) => {
    const ask = asksConfirmation(side);
    trackEntryCompleted(side, v, `${name}_Order`, ask);
    if (ask) setConfirming(v);
    else void send(v);
  };

  const fillPrice = (price: number) => setValues(applyChange(side, values, isTrailingStop(side, values) ? { triggerVal: price } : { ordPrice: price }, estimate));

  return (
    <Widget
      id={record.id}
      title={`${name} Order`}
      width={620}
      height={record.height}
      minWidth={620}
      maxWidth={620}
      minHeight={side === "buy" ? 600 : 539}
      resizeHandles={["n", "s"]}
      customHeaderRight={<OrderConfirmationToggle kind={side} />}
      onCloseWidget={() => {
        track(`${side}_order_closed`, { "Stock Symbol": values.stockCode || "" });
        useOrderFormStockStore.getState().resetForm(side);
      }}
    >
      <div className="kp-order-widget" data-testid={`${side}-order-widget`}>
        <div className="kp-order-top">
          <OrderForm
            side={side}
            id={record.id}
            values={values}
            onValues={setValues}
            onSubmitForm={submit}
            estimate={estimate}
            position={position}
            onTrack={(event, properties) => track(`${side}_order_${event}`, properties)}
          />
          <div className="kp-order-book">
            {isProvided("order-book") ? (
              <Suspense fallback={<div className="kp-order-empty">Loading the order book…</div>}>
                <Slot name="order-book" stockCode={values.stockCode} widgetId={record.id} onPrice={fillPrice} />
              </Suspense>
            ) : (
              <div className="kp-order-empty">The order book is not available in this version</div>
            )}
          </div>
        </div>
        <OrderBottomTabs side={side} account={account} stockCode={values.stockCode} position={position} />
        {confirming && (
          <OrderConfirmation
            side={side}
            values={confirming}
            onSend={() => void send(confirming)}
            onCancel={() => {
              setConfirming(null);
              tellThisWindow(side === "buy" ? "focusInputStockCodeBuy" : "focusInputStockCodeSell");
            }}
          />
        )}
      </div>
    </Widget>
  );
}

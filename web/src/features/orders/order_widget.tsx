// The Buy Order and Sell Order widgets: the form, the book of its stock, and the balance (buy) or
// position (sell) under them; the title bar carries the widget's confirmation switch.
import { useEffect, useState } from "react";
import { toast } from "sonner";

import { RefreshButton } from "../../components/common/buttons";
import { TabCustom_default as Tab } from "../../components/common/tab_custom";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { Masked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { resolveOrderValueBucket } from "../../libraries/analytics/reasons";
import { emit } from "../../libraries/core";
import { toThousandFormat } from "../../libraries/format";
import type { OrderFormData } from "../../libraries/order_form_data";
import { useBuyingPowerStore } from "./buying_power_store";
import { OrderBookPanel, useBook } from "./order_book_panel";
import { OrderConfirmation } from "./order_confirmation";
import { OrderForm } from "./order_form";
import { formKey, useOrderFormStockStore } from "./order_form_store";
import { applyChange, isTrailingStop, marketEstimate, ORDER_TYPE_NAMES, type OrderFormValues, type Side } from "./order_rules";
import { sendFromForm } from "./order_submit";
import { positionKey, usePositionStore } from "./position_store";

const DURATION = { "0": "Day_Order", "1": "Good_Till_Cancelled", "2": "Good_Till_Date" } as const;

function tell(event: string, payload?: unknown) {
  emit(event, payload).catch((e: unknown) => console.error(`[emit] ${event}`, e));
}

/** What a sent order leaves in its form: the stock and price, nothing else. */
export function afterSending(side: Side, v: OrderFormValues): OrderFormValues {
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

/** Loads what the form of an account and stock checks against: cash, buying power, position. */
export function useOrderFigures(side: Side, account: string, stockCode: string) {
  useEffect(() => {
    if (account) void useCashPositionStore.getState().setCashPosData(account);
  }, [account]);
  useEffect(() => {
    if (!account || !stockCode) return;
    if (side === "buy") void useBuyingPowerStore.getState().setBuyingPower(account, stockCode);
    else void usePositionStore.getState().loadPosition(account, stockCode);
  }, [side, account, stockCode]);
  return usePositionStore((s) => s.positions[positionKey(account, stockCode)] ?? null);
}

function BuyBalance({ account, stockCode }: { account: string; stockCode: string }) {
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const power = useBuyingPowerStore((s) => s.buyingPowerData[stockCode]);
  const [busy, setBusy] = useState(false);
  const buyingPower = stockCode ? (power ?? 0) : (cash?.tradingLimit ?? 0);
  const refresh = async () => {
    setBusy(true);
    const ok = await useBuyingPowerStore.getState().setBuyingPower(account, stockCode);
    if (!ok) toast.error("Failed to get Buying Power Data");
    setBusy(false);
  };
  return (
    <div className="kp-order-balance" data-testid="buy-balance">
      <table>
        <thead>
          <tr>
            <th title="Dana kas yang secara real time dipengaruhi oleh hutang piutang dan transaksi jual beli saham (T+2), maupun Subscription (real-time) dan Redemption (setelah cair) reksadana.">Cash Available</th>
            <th title="Dana kas yang berada di RDN hari ini (T+0). Subscription (real-time) dan Redemption (setelah cair) reksa dana juga akan mempengaruhi posisi dana ini.">Cash RDN</th>
            <th title="Total batas kemampuan dana yang kamu miliki untuk membeli saham dengan memanfaatkan fasilitas hutang/pembiayaan yang diberikan oleh PT. Quendral Sekuritas Indonesia.">Buying Power</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td data-testid="balance-cash">
              <Masked mask="********">{toThousandFormat(Math.trunc(cash?.cashBalance ?? 0))}</Masked>
            </td>
            <td>
              <Masked mask="********">{toThousandFormat(Math.trunc(cash?.cashonhand ?? 0))}</Masked>
            </td>
            <td data-testid="balance-buying-power">
              <Masked mask="********">{toThousandFormat(Math.trunc(buyingPower))}</Masked>
            </td>
          </tr>
        </tbody>
      </table>
      <RefreshButton title="Refresh" disabled={busy || !stockCode} onClick={() => void refresh()} />
    </div>
  );
}

const tone = (n: number) => (n > 0 ? "kp-up" : n < 0 ? "kp-down" : "kp-flat");

function SellBalance({ stockCode, position }: { stockCode: string; position: ReturnType<typeof useOrderFigures> }) {
  const uglv = position?.uglv ?? 0;
  const pct = position?.pct ?? 0;
  return (
    <div className="kp-order-balance" data-testid="sell-position">
      <table>
        <thead>
          <tr>
            <th>Available Lot</th>
            <th>Average Price</th>
            <th>% Unreal G/L</th>
            <th>Unreal G/L</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>
              <Masked mask="****">{toThousandFormat((position?.sellQty ?? 0) / 100)}</Masked>
            </td>
            <td className={tone(uglv)}>
              <Masked mask="****">{toThousandFormat(Math.floor(position?.avgPrice ?? 0))}</Masked>
            </td>
            <td className={tone(pct)}>
              <Masked mask="*****">{`${pct > 0 ? "+" : ""}${pct.toFixed(2)}%`}</Masked>
            </td>
            <td className={tone(uglv)}>
              <Masked mask="***">{`${uglv > 0 ? "+" : ""}${toThousandFormat(Math.floor(uglv))}`}</Masked>
            </td>
          </tr>
        </tbody>
      </table>
      {!position && <div className="kp-order-book-empty">{stockCode ? `No position in ${stockCode}` : "Choose a stock to see its position"}</div>}
    </div>
  );
}

export function OrderWidget({ record, side }: WidgetComponentProps & { side: Side }) {
  const account = useAccountStore((s) => s.currentUserId);
  const values = useOrderFormStockStore((s) => s[formKey(side)]);
  const [confirming, setConfirming] = useState<OrderFormValues | null>(null);
  const book = useBook(values.stockCode);
  const estimate = marketEstimate(side, book);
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
    }
  }, [values.stockCode]); // eslint-disable-line react-hooks/exhaustive-deps

  const send = async (v: OrderFormValues) => {
    if (!(await sendFromForm(side, v))) return;
    setConfirming(null);
    setValues(afterSending(side, useOrderFormStockStore.getState()[formKey(side)]));
    tell(side === "buy" ? "focusInputStockCodeBuy" : "focusInputStockCodeSell");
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
          <OrderBookPanel stockCode={values.stockCode} book={book} onPrice={fillPrice} />
        </div>
        <div className="kp-order-bottom">
          <div role="tablist" className="kp-order-tabs">
            <Tab selected>{side === "buy" ? "Balance" : "Position"}</Tab>
          </div>
          {side === "buy" ? <BuyBalance account={account} stockCode={values.stockCode} /> : <SellBalance stockCode={values.stockCode} position={position} />}
        </div>
        {confirming && (
          <OrderConfirmation
            side={side}
            values={confirming}
            onSend={() => void send(confirming)}
            onCancel={() => {
              setConfirming(null);
              tell(side === "buy" ? "focusInputStockCodeBuy" : "focusInputStockCodeSell");
            }}
          />
        )}
      </div>
    </Widget>
  );
}

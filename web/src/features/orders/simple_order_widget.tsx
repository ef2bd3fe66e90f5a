// Simple Order: a narrow ticket of one stock with its live last price, and the buy and sell forms
// without their stock row under Buy and Sell tabs. Each ticket keeps its own records and its own
// confirmation per side; several can be open at once.
import { useEffect, useState } from "react";

import { RefreshButton } from "../../components/common/buttons";
import { TabCustom_default as Tab } from "../../components/common/tab_custom";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { OrderConfirmationToggle } from "../../components/widget/order_confirmation_toggle";
import { Masked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { asksConfirmation } from "../../context/stores/order_confirmation_store";
import type { StockItem } from "../../context/stores/stock_init_store";
import { useLastPrice } from "../../context/stores/use_last_price";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { resolveOrderValueBucket } from "../../libraries/analytics/reasons";
import { tell } from "../../libraries/core";
import { numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useMarketEstimate } from "./stock_book";
import { OrderConfirmation } from "./order_confirmation";
import { tellThisWindow } from "./order_events";
import { OrderForm } from "./order_form";
import { applyChange, initialValues, ORDER_TYPE_NAMES, validityName, type OrderFormValues, type Side } from "./order_rules";
import { sendFromForm } from "./order_submit";
import { afterSending, trackEntryCompleted, useOrderFigures } from "./order_widget";
import { simpleOrderEntryPoint, forgetSimpleOrder } from "./simple_order_entry";

export interface SimpleOrderData {
  stockCode?: string;
  buySell?: "B" | "S";
}

const SHOW_EVENT = { buy: "ShowSimpleBuyConfirmation", sell: "ShowSimpleSellConfirmation" } as const;
const FOCUS_EVENT = { buy: "focusInputStockCodeBuySimple", sell: "focusInputStockCodeSellSimple" } as const;
/** With the switch off the order leaves this long after the submit, with no dialog seen. */
export const UNCONFIRMED_SEND_MS = 200;

/** The change in percent of the previous close, to two decimals; 0 without a last price. */
export const changePercent = (last: number, prev: number) => (last === 0 || prev === 0 ? 0 : Math.round(((last - prev) / prev) * 10000) / 100);

/** One side of the ticket: its own record, its form and its own confirmation. */
function SimpleSide({ id, side, stockCode, hidden }: { id: string; side: Side; stockCode: string; hidden: boolean }) {
  const account = useAccountStore((s) => s.currentUserId);
  const [values, setValues] = useState<OrderFormValues>(() => ({ ...initialValues(side), stockCode }));
  const [confirming, setConfirming] = useState<OrderFormValues | null>(null);
  // The book a market order is estimated from is followed only while the order is one.
  const estimate = useMarketEstimate(side, values.order_type === "market" ? stockCode : "");
  const position = useOrderFigures(side, account, stockCode);
  const sideName = side === "buy" ? "Buy" : "Sell";

  useEffect(() => {
    setValues((v) => (v.stockCode === stockCode ? v : applyChange(side, v, { stockCode }, estimate)));
  }, [stockCode]); // eslint-disable-line react-hooks/exhaustive-deps

  const send = async (v: OrderFormValues) => {
    const placed = await sendFromForm(side, v);
    if (placed === "dropped") return;
    setValues((current) => afterSending(side, current, placed));
    close(placed === "failed");
  };
  // The form's focus comes back with its lots cleared, unless the order failed: they stay for the user to look at.
  const close = (keepLots = false) => {
    setConfirming(null);
    tellThisWindow(FOCUS_EVENT[side], { id, keepLots });
  };

  useCoreEventLatest<{ widgetId?: string; data?: OrderFormValues }>(SHOW_EVENT[side], (payload) => {
    if (payload?.widgetId !== id || !payload.data) return;
    if (asksConfirmation("simple")) setConfirming(payload.data);
    else {
      const order = payload.data;
      setTimeout(() => void send(order), UNCONFIRMED_SEND_MS);
    }
  });

  const submit = (v: OrderFormValues) => {
    track("simple_order_submitted", {
      "Order Side": sideName,
      "Order Type": ORDER_TYPE_NAMES[v.order_type],
      "Stock Symbol": v.stockCode,
      "Order Validity": validityName(v.timeInForce),
      "Lot Size": v.ordQty,
      Price: v.ordPrice,
      "Order Value Bucket": resolveOrderValueBucket(v.ordPrice * v.ordQty * 100),
      "Split Order": v.splitMode > 0,
      "Entry Point": simpleOrderEntryPoint(id),
    });
    trackEntryCompleted(side, v, "Simple_Order", asksConfirmation("simple"));
    // To this window only: another window may hold a ticket of the same id (one layout in two
    // windows), which would open this order's dialog there, or send it a second time with the
    // switch off.
    tellThisWindow(SHOW_EVENT[side], { widgetId: id, data: v });
  };

  if (hidden) return null;
  const uglv = position?.uglv ?? 0;
  const heldLots = Math.floor((position?.instrQty ?? 0) / 100);
  const gl = heldLots === 0 ? 0 : (uglv * Math.floor((position?.sellQty ?? 0) / 100)) / heldLots;
  const positionPanel = side === "sell" && (
    <div className="kp-simple-position" data-testid="simple-position">
      <RefreshButton title="Refresh" onClick={() => tell("RefreshStockPos")} />
      <span>Available Lot</span>
      <Masked>{toThousandFormat(Math.floor((position?.sellQty ?? 0) / 100))}</Masked>
      <span>G/L(%)</span>
      <span className={gl > 0 ? "kp-up" : gl < 0 ? "kp-down" : "kp-flat"}>
        <Masked mask="****">{`${numberWithPlusOrMinusThousandFormat(Math.floor(gl))} (${(position?.glpct ?? 0) > 0 ? "+" : ""}${(position?.glpct ?? 0).toFixed(2)}%)`}</Masked>
      </span>
    </div>
  );
  return (
    <>
      <OrderForm
        side={side}
        id={id}
        values={values}
        onValues={setValues}
        onSubmitForm={submit}
        estimate={estimate}
        position={position}
        simpleOrder
        hideStockCode
        underTypes={positionPanel}
        onTrack={(event, properties) => track(`simple_order_${event}`, { ...properties, "Order Side": sideName })}
      />
      {confirming && <OrderConfirmation side={side} values={confirming} onSend={() => void send(confirming)} onCancel={() => close()} />}
    </>
  );
}

export default function SimpleOrderWidget({ record }: WidgetComponentProps) {
  const saved = (record.item_data ?? {}) as SimpleOrderData;
  const [stockCode, setStockCode] = useState(saved.stockCode ?? "");
  const [side, setSide] = useState<Side>(saved.buySell === "S" ? "sell" : "buy");
  const splitOn = useFeatureConfig((s) => (s.data, s.getSplitOrderStatus()));
  const price = useLastPrice(stockCode);
  const save = (data: SimpleOrderData) => {
    const current = (useWidgetStore.getState().widgetData.find((w) => w.id === record.id)?.item_data ?? {}) as SimpleOrderData;
    useWidgetStore.getState().updateWidget(record.id, { item_data: { ...current, ...data } });
  };

  const pick = (code: string) => {
    setStockCode(code);
    save({ stockCode: code });
    if (code) track("simple_order_stock_searched", { "Order Side": side === "buy" ? "Buy" : "Sell", "Stock Symbol": code });
  };
  useCoreEventLatest<string>("chart_stock_changed", (code) => typeof code === "string" && pick(code));

  const chooseSide = (next: Side) => {
    setSide(next);
    if ((saved.buySell === "S" ? "sell" : "buy") !== next) {
      save({ buySell: next === "buy" ? "B" : "S" });
      track("simple_order_tab_switched", { Tab: next === "buy" ? "Buy" : "Sell", "Stock Symbol": stockCode });
    }
  };

  const last = price?.last ?? 0;
  const prev = price?.prev ?? 0;
  const tone = last > prev ? "kp-up" : last < prev ? "kp-down" : "kp-flat";
  const pct = changePercent(last, prev);
  return (
    <Widget
      id={record.id}
      title="Simple Order"
      width={300}
      height={splitOn ? 520 : 470}
      noResize
      customHeaderRight={
        <span className="kp-order-inline">
          <OrderConfirmationToggle kind="simple" />
          <button
            type="button"
            className="kp-icon-button"
            aria-label="New Simple Order"
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => updateActiveWidget({ id: `stk-simple-order-${generateAlphaNumRandom()}`, origin: record.id, data: { stockCode: "", buySell: "B" } })}
          >
            +
          </button>
        </span>
      }
      onCloseWidget={() => {
        track("simple_order_closed", { "Entry Point": simpleOrderEntryPoint(record.id) });
        forgetSimpleOrder(record.id);
      }}
    >
      <div className="kp-order-widget kp-simple-order" data-testid="simple-order">
        <div className="kp-simple-stock">
          <div className="kp-simple-search">
            <SearchStockCode
              placeholder="Stock Code"
              stockOnly
              autoFocus
              selectProps={{ defaultInputValue: stockCode, onChange: (item) => pick((item as StockItem | null)?.value ?? "") }}
            />
          </div>
          <span className={`kp-simple-price ${tone}`} data-testid="simple-last-price">
            {price ? `${toThousandFormat(last)} ${numberWithPlusOrMinusThousandFormat(price.change)} (${pct > 0 ? "+" : ""}${pct.toFixed(2)}%)` : "-"}
          </span>
        </div>
        <div role="tablist" className="kp-order-tabs kp-simple-sides">
          <Tab selected={side === "buy"} className="kp-simple-buy" onClick={() => chooseSide("buy")}>
            Buy
          </Tab>
          <Tab selected={side === "sell"} className="kp-simple-sell" onClick={() => chooseSide("sell")}>
            Sell
          </Tab>
        </div>
        {(["buy", "sell"] as const).map((s) => (
          <SimpleSide key={s} id={record.id} side={s} stockCode={stockCode} hidden={s !== side} />
        ))}
      </div>
    </Widget>
  );
}

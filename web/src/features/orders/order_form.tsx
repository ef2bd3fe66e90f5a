// The buy and sell order form: stock, order type, limit, trigger, price, lots, amount, validity, the
// inline checks, the total and the split panel. Its record lives in the window's order-form store,
// or (in a Simple Order) in the widget; every change goes through applyChange.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { useForm } from "react-hook-form";
import { toast } from "sonner";

import { Icon } from "../../components/common/icons";
import { TabCustom_default as Tab } from "../../components/common/tab_custom";
import { InputToggle, Radio, Select } from "../../components/forms/controls";
import { NewInputNumber } from "../../components/forms/input_number";
import { DayDatePicker } from "../../components/pickers/day_date_picker";
import { startOfDay } from "../../components/pickers/date_rules";
import { SearchStockCode, type SearchStockCodeHandle } from "../../components/pickers/search_stock_code";
import { Masked } from "../../components/widget/pin_lock";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { getFraksi, useFraksiStore } from "../../context/stores/fraksi_store";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { toThousandFormat } from "../../libraries/format";
import { useBuyingPowerStore } from "./buying_power_store";
import { advancedTermsAccepted, AdvanceOrderTnc } from "./advance_order_tnc";
import { InfoTip } from "./info_tip";
import {
  AMOUNT_SHORTCUTS,
  PERCENT_PICKS,
  SELL_ACTIONS,
  SPLIT_MODES,
  applyChange,
  buyPickLots,
  highlightedPick,
  inlineMessages,
  isTrailingStop,
  orderSchema,
  readSplit,
  sellPickLots,
  splitMessage,
  type OrderFormValues,
  type OrderType,
  type Position,
  type Side,
  type SplitMode,
  type Validity,
} from "./order_rules";
import { useSending } from "./order_submit";
import "./orders.css";

export interface OrderFormProps {
  side: Side;
  id: string;
  values: OrderFormValues;
  onValues(next: OrderFormValues): void;
  onSubmitForm(values: OrderFormValues): void;
  /** The market estimate of the form's stock, for a market order. */
  estimate: number;
  position?: Position | null;
  simpleOrder?: boolean;
  hideStockCode?: boolean;
  /** Analytics of the form's controls, by event suffix. */
  onTrack?(event: string, properties: Record<string, unknown>): void;
  /** Drawn under the order type tabs (the Simple Order's position). */
  underTypes?: ReactNode;
}

const VALIDITIES: Array<{ value: Validity; label: string }> = [
  { value: "0", label: "EOT" },
  { value: "2", label: "GTD" },
  { value: "1", label: "GTC" },
];

const TYPES: OrderType[] = ["basic", "advanced", "market"];
const TYPE_LABEL: Record<OrderType, string> = { basic: "Basic", advanced: "Advanced", market: "Market" };
const ACTION_NAME: Record<number, string> = { 4: "Stop_Loss", 2: "Sell_on_Strength", 3: "Trailing_Stop" };

function Row({ label, children }: { label?: ReactNode; children: ReactNode }) {
  return (
    <div className="kp-order-row">
      <span className="kp-order-label">{label}</span>
      <div className="kp-order-control">{children}</div>
    </div>
  );
}

export function OrderForm({ side, id, values, onValues, onSubmitForm, estimate, position, simpleOrder, hideStockCode, onTrack, underTypes }: OrderFormProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const bands = useFraksiStore((s) => s.fraksi);
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const buyingPower = useBuyingPowerStore((s) => s.buyingPowerData[values.stockCode] ?? 0);
  const advancedOn = useFeatureConfig((s) => (s.data, s.getAdvanceOrderStatus()));
  const splitOn = useFeatureConfig((s) => (s.data, s.getSplitOrderStatus()));
  const maxDays = useFeatureConfig((s) => (s.data, s.getMaxOrderLimitDays()));
  const minFee = useFeatureConfig((s) => (s.data, s.getMinOrderFeePercent()));
  const isMargin = useStockInit((s) => s.getIsMargin(values.stockCode));
  const sending = useSending(side);
  const [method, setMethod] = useState<"lot" | "amount">("lot");
  const [termsOpen, setTermsOpen] = useState(false);
  const stockBox = useRef<SearchStockCodeHandle>(null);
  const lotBox = useRef<HTMLDivElement>(null);
  const priceBox = useRef<HTMLDivElement>(null);
  const amountBox = useRef<HTMLDivElement>(null);
  const schema = useMemo(() => orderSchema(side), [side]);
  const form = useForm<OrderFormValues>({ values, resolver: zodResolver(schema) as never });

  const cashBalance = cash?.cashBalance ?? 0;
  const limitAmount = (values.limit_selector ?? "cash") === "cash" ? cashBalance : buyingPower;
  const market = values.order_type === "market";
  const advanced = values.order_type === "advanced";
  const trailing = isTrailingStop(side, values);
  const messages = inlineMessages(side, values, { bands, account, isMarginStock: isMargin, cashBalance, buyingPower, position });
  const split = splitMessage(values.splitMode, values.split, values.ordQty);
  const valid = schema.safeParse(values).success && messages.length === 0;
  const sideName = side === "buy" ? "Buy" : "Sell";

  const change = (patch: Partial<OrderFormValues>) => onValues(applyChange(side, values, patch, estimate));
  const focusInput = (box: RefObject<HTMLDivElement | null>) => box.current?.querySelector("input")?.focus();

  // The confirmation hands the focus back: the stock box, or in a Simple Order the lots (buy) or price (sell).
  useCoreEventLatest(side === "buy" ? "focusInputStockCodeBuy" : "focusInputStockCodeSell", () => {
    if (!simpleOrder) stockBox.current?.focus();
  });
  useCoreEventLatest<{ id?: string; keepLots?: boolean }>(side === "buy" ? "focusInputStockCodeBuySimple" : "focusInputStockCodeSellSimple", (payload) => {
    if (!simpleOrder || payload?.id !== id) return;
    if (!payload.keepLots) onValues(applyChange(side, values, { ordQty: 0 }, estimate));
    // After the cleared lots are drawn: a focused field keeps the text being typed.
    requestAnimationFrame(() => focusInput(side === "buy" ? lotBox : priceBox));
  });

  // A market order is priced at the book's estimate while the book moves.
  useEffect(() => {
    if (market && estimate !== values.ordPrice) onValues(applyChange(side, values, { ordPrice: estimate }, estimate));
  }, [market, estimate]); // eslint-disable-line react-hooks/exhaustive-deps

  const chooseType = async (type: OrderType) => {
    if (type === values.order_type) return;
    onTrack?.("type_selected", { "Order Type": TYPE_LABEL[type], "Order Side": sideName });
    if (type === "advanced" && !(await advancedTermsAccepted())) {
      setTermsOpen(true);
      return;
    }
    change({ order_type: type });
  };

  const pickPercent = (label: string, pick: number) => {
    onTrack?.("percentage_clicked", { Percentage: label, "Order Side": sideName, "Order Type": TYPE_LABEL[values.order_type], "Stock Symbol": values.stockCode });
    if (side === "buy") {
      if (!values.stockCode || !(values.ordPrice > 0)) return change({ ordQty: 0 });
      return change({ ordQty: buyPickLots(limitAmount, pick, values.ordPrice, minFee) });
    }
    if (values.stockCode && position?.sellQty) change({ ordQty: sellPickLots(position.sellQty, pick) });
  };

  const highlighted =
    side === "buy"
      ? values.stockCode && values.valuePrice > 0 && limitAmount > 0
        ? highlightedPick(values.valuePrice / limitAmount)
        : 0
      : position?.sellQty
        ? highlightedPick(values.ordQty / (position.sellQty / 100))
        : 0;

  const submit = form.handleSubmit(
    () => {
      if (!unlocked) return usePinValidationStore.getState().setOpenPinForm(true);
      if (!valid || sending) return;
      onSubmitForm(values);
    },
    () => undefined,
  );

  // A held Enter repeats its key: only the first press submits.
  const dropRepeats = (e: KeyboardEvent) => {
    if (e.key === "Enter" && e.repeat) e.preventDefault();
  };

  const priceStepper = (price: number, direction: "up" | "down") => getFraksi(bands, values.stockCode, price, direction);
  const today = startOfDay(new Date());
  const lastDay = new Date(today.getFullYear(), today.getMonth(), today.getDate() + maxDays);
  const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);

  return (
    <form className={`kp-order-form kp-order-${side}`} data-testid={`order-form-${side}`} onSubmit={(e) => void submit(e)} onKeyDown={dropRepeats}>
      {!hideStockCode && (
        <Row label="Stock Code">
          <SearchStockCode
            ref={stockBox}
            placeholder="Stock Code"
            stockOnly
            selectProps={{
              defaultInputValue: values.stockCode,
              onChange: (item) => {
                const code = (item as StockItem | null)?.value ?? "";
                change({ stockCode: code });
              },
            }}
          />
        </Row>
      )}
      {advancedOn && (
        <div className="kp-order-tabs" role="tablist" aria-label="Order Type">
          {TYPES.map((t) => (
            <Tab key={t} selected={values.order_type === t} onClick={() => void chooseType(t)}>
              {TYPE_LABEL[t]}
            </Tab>
          ))}
        </div>
      )}
      {underTypes}
      {market && (
        <div className="kp-order-market">
          <span className="kp-order-inline">
            {(["FAK", "FOK"] as const).map((m) => (
              <Radio
                key={m}
                id={`${id}-${side}-market-${m}`}
                name={`${id}-${side}-market`}
                label={m === "FAK" ? "FAK (Fill and Kill)" : "FOK (Fill or Kill)"}
                checked={(values.marketType ?? "FAK") === m}
                onChange={() => {
                  onTrack?.("market_mode_selected", { "Market Mode": m, "Order Side": sideName });
                  change({ marketType: m });
                }}
              />
            ))}
          </span>
          <ul className="kp-order-note">
            <li>FAK (Fill and Kill): Order akan langsung dijalankan sebanyak yang bisa terpenuhi saat itu, dan sisa order yang tidak bisa dipenuhi akan otomatis dibatalkan.</li>
            <li>FOK (Fill or Kill): Order hanya akan dijalankan jika bisa dipenuhi seluruhnya sekaligus; bila tidak terpenuhi penuh, order dibatalkan seluruhnya.</li>
          </ul>
        </div>
      )}
      {side === "buy" && (
        <div className="kp-order-limits" role="group" aria-label="Limit Selector">
          {(["cash", "buying_power"] as const).map((l) => (
            <button
              key={l}
              type="button"
              aria-pressed={(values.limit_selector ?? "cash") === l}
              onClick={() => {
                change({ limit_selector: l });
                if (l === "buying_power" && simpleOrder) {
                  void useBuyingPowerStore
                    .getState()
                    .setBuyingPower(account, values.stockCode)
                    .then((ok) => ok || toast.error("Failed to get Buying Power Data"));
                }
              }}
            >
              <span>{l === "cash" ? "Cash Available" : "Buying Power"}</span>
              {simpleOrder && <Masked>{`Rp ${toThousandFormat(l === "cash" ? cashBalance : buyingPower)}`}</Masked>}
            </button>
          ))}
        </div>
      )}
      {side === "sell" && advanced && (
        <Row label="Action">
          <Select
            className="kp-order-select"
            items={SELL_ACTIONS.map((a) => ({ value: String(a.value), label: a.label }))}
            value={String(values.advType?.value ?? 4)}
            onChange={(item) => {
              const action = SELL_ACTIONS.find((a) => String(a.value) === item?.value);
              if (!action) return;
              onTrack?.("advanced_action_selected", { Action: ACTION_NAME[action.value], "Order Side": "Sell" });
              change({ advType: action });
            }}
          />
        </Row>
      )}
      {advanced && (
        <Row label="Trigger Price">
          <span className="kp-order-inline">
            {side === "buy" ? (
              ([4, 2] as const).map((o) => (
                <button key={o} type="button" className="kp-order-opr" aria-pressed={values.opr === o} onClick={() => change({ opr: o })}>
                  {o === 4 ? "<=" : ">="}
                </button>
              ))
            ) : (
              <button type="button" className="kp-order-opr" aria-pressed disabled>
                {values.opr === 4 ? "<=" : ">="}
              </button>
            )}
            <NewInputNumber name="triggerVal" value={values.triggerVal ?? 0} useClearButton useArrowStepper min={0} stepper={priceStepper} onChange={(v) => change({ triggerVal: v })} />
          </span>
        </Row>
      )}
      {!market && (
        <Row label={trailing ? "Trailing Set" : "Price"}>
          <div ref={priceBox} className="kp-order-inline">
            <NewInputNumber
              name="ordPrice"
              value={values.ordPrice}
              useClearButton
              useArrowStepper
              showPlusMinusButton={!trailing}
              min={0}
              stepper={trailing ? undefined : priceStepper}
              onChange={(v) => change({ ordPrice: v })}
            />
            {trailing && <span>IDR</span>}
          </div>
        </Row>
      )}
      <Row
        label={
          side === "buy" && !market ? (
            <Radio id={`${id}-${side}-method-lot`} name={`${id}-${side}-method`} label="Lot" checked={method === "lot"} onChange={() => chooseMethod("lot")} />
          ) : (
            "Lot"
          )
        }
      >
        <div ref={lotBox}>
          <NewInputNumber name="ordQty" value={values.ordQty} useClearButton useArrowStepper showPlusMinusButton min={0} onChange={(v) => change({ ordQty: v })} />
        </div>
      </Row>
      <div className="kp-order-picks" role="group" aria-label="Percentage">
        {PERCENT_PICKS.map((p) => (
          <button key={p.label} type="button" aria-pressed={highlighted === p.pick} onClick={() => pickPercent(p.label, p.pick)}>
            {p.label}
          </button>
        ))}
      </div>
      {side === "buy" && !market && (
        <>
          <Row
            label={<Radio id={`${id}-${side}-method-amount`} name={`${id}-${side}-method`} label="Amount" checked={method === "amount"} onChange={() => chooseMethod("amount")} />}
          >
            <div ref={amountBox}>
              <NewInputNumber name="valuePrice" value={values.valuePrice} useClearButton debounceInput debounceDelay={500} min={0} onChange={(v) => change({ valuePrice: v })} />
            </div>
          </Row>
          <div className="kp-order-picks" role="group" aria-label="Amount Shortcut">
            {AMOUNT_SHORTCUTS.map((s) => (
              <button
                key={s.label}
                type="button"
                onClick={() => {
                  onTrack?.("amount_shortcut_clicked", { "Amount Shortcut": s.label, "Order Side": "Buy", "Stock Symbol": values.stockCode });
                  if (values.ordPrice > 0) change({ valuePrice: values.valuePrice + s.amount });
                }}
              >
                {s.label}
              </button>
            ))}
          </div>
        </>
      )}
      {!market && (
        <Row label="Order Validity">
          <span className="kp-order-inline">
            {VALIDITIES.map((v) => (
              <Radio
                key={v.value}
                id={`${id}-${side}-validity-${v.value}`}
                name={`${id}-${side}-validity`}
                label={v.label}
                checked={values.timeInForce === v.value}
                onChange={() => {
                  onTrack?.("validity_selected", { "Order Validity": v.label, "Order Type": TYPE_LABEL[values.order_type], "Order Side": sideName });
                  change({ timeInForce: v.value });
                }}
              />
            ))}
          </span>
        </Row>
      )}
      {!market && values.timeInForce === "2" && (
        <Row>
          <DayDatePicker
            mode="single"
            hasIcon={false}
            value={values.orderPeriod ?? tomorrow}
            disabledDay={{ before: tomorrow, after: lastDay }}
            onChange={(d) => change({ orderPeriod: d as Date })}
          />
        </Row>
      )}
      {messages.length > 0 && (
        <div className="kp-order-messages" role="alert">
          {messages.map((m) => (
            <div key={m}>
              <Icon name="info" size={12} /> {m}
            </div>
          ))}
        </div>
      )}
      <Row label={trailing || market ? "Est. Total Order" : "Total Order"}>
        <span className="kp-order-total mp-mask" data-testid="order-total">
          Rp {toThousandFormat(values.valuePrice)}
        </span>
      </Row>
      {splitOn && values.order_type === "basic" && <SplitOrder id={`${id}-${side}`} values={values} message={split} onTrack={onTrack} sideName={sideName} change={change} />}
      <button type="submit" className={`kp-order-submit kp-order-submit-${side}`} disabled={unlocked && (!valid || sending)}>
        {!unlocked && <Icon name="lock" size={14} />}
        {sending ? "Sending…" : `Submit ${sideName}`}
      </button>
      {termsOpen && (
        <AdvanceOrderTnc
          onClose={() => setTermsOpen(false)}
          onAccepted={() => {
            setTermsOpen(false);
            change({ order_type: "advanced" });
          }}
        />
      )}
    </form>
  );

  function chooseMethod(next: "lot" | "amount") {
    setMethod(next);
    onTrack?.("input_method_selected", { "Input Method": next === "lot" ? "Lot" : "Amount", "Order Side": sideName });
    focusInput(next === "lot" ? lotBox : amountBox);
  }
}

export const SPLIT_TIPS = [
  "Untuk Split Order tipe Smart, pastikan jumlah split tidak membuat volume per split kurang dari 5 lot.",
  "Jika volume per split < 5 lot, maka order tidak dapat di proses.",
] as const;

function SplitOrder({
  id,
  values,
  message,
  change,
  onTrack,
  sideName,
}: {
  id: string;
  values: OrderFormValues;
  message: string;
  change(patch: Partial<OrderFormValues>): void;
  onTrack?: OrderFormProps["onTrack"];
  sideName: string;
}) {
  const open = values.splitMode !== 0;
  const { count, from, to } = readSplit(values.split);
  const set = (mode: SplitMode, c: number, f: number, t: number) =>
    change(mode === 0 ? { splitMode: 0, split: "0,0,0", splitDelay: 0 } : { splitMode: mode, split: `${c},${f},${t}`, splitDelay: 0 });
  return (
    <div className="kp-order-split" data-testid="split-order">
      <div className="kp-order-split-head">
        <InfoTip title="Split Order" lines={SPLIT_TIPS}>
          Split Order
        </InfoTip>
        <InputToggle
          label="Split Order"
          hideStatus
          checked={open}
          onChange={(on) => {
            onTrack?.("split_toggled", { Action: on ? "ON" : "OFF", "Split Order": on ? "ON" : "OFF", "Order Side": sideName });
            set(on ? 1 : 0, 0, 0, 0);
          }}
        />
      </div>
      {open && (
        <>
          <div className="kp-order-row">
            <span className="kp-order-label">Split Method</span>
            <span className="kp-order-inline">
              {SPLIT_MODES.map((m) => (
                <Radio
                  key={m.value}
                  id={`${id}-split-${m.value}`}
                  name={`${id}-split`}
                  label={m.label}
                  checked={values.splitMode === m.value}
                  onChange={() => {
                    onTrack?.("split_method_selected", { "Split Method": m.label });
                    set(m.value, count, m.value === 2 ? from : 0, m.value === 2 ? to : 0);
                  }}
                />
              ))}
            </span>
          </div>
          {values.splitMode === 2 && (
            <div className="kp-order-row">
              <span className="kp-order-label">Range Lot</span>
              <span className="kp-order-inline">
                <NewInputNumber name="splitFrom" value={from} min={0} onChange={(v) => set(2, count, v, to)} />
                <span>to</span>
                <NewInputNumber name="splitTo" value={to} min={0} onChange={(v) => set(2, count, from, v)} />
              </span>
            </div>
          )}
          <div className="kp-order-row">
            <span className="kp-order-label">Split in</span>
            <NewInputNumber name="splitCount" value={count} min={0} onChange={(v) => set(values.splitMode, v, from, to)} />
          </div>
          {message && <div className="kp-order-split-message">{message}</div>}
        </>
      )}
    </div>
  );
}

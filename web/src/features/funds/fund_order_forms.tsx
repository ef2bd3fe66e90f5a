// Buy Order, Sell Order and Switch Order: a detail half (the fund and its facts) and a form half
// (amount, units, consent). The fund chosen is the widget's data; choosing one tells every other
// form of the kind, in every window, to follow. Orders go through sendFundOrder, once.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useMemo, useState } from "react";
import { useForm } from "react-hook-form";

import { Icon } from "../../components/common/icons";
import { Checkbox } from "../../components/forms/controls";
import { PickList } from "../../components/forms/pick_list";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { tell } from "../../libraries/core";
import { toThousandFormat } from "../../libraries/format";
import { getListSwitchByMi } from "../../libraries/commands.generated";
import { useMFPositionStore, type MFPosition } from "./mf_position_store";
import { openProductDetail } from "./fund_parts";
import { FundSearchPicker } from "./fund_parts";
import { sendFundOrder, useFundOrderSending } from "./fund_order_submit";
import { AmountAndUnits, CashFigure, DecimalField, DetailRows, SharePicker, useFundCash, useFundOwner } from "./fund_order_parts";
import {
  amountOfUnits,
  CONSENT,
  cutDecimal,
  filled,
  navDateText,
  redeemRefusal,
  redeemSchema,
  subscribeRefusal,
  subscribeSchema,
  switchSchema,
  unitsOfShare,
  type RedeemValues,
  type SubscribeValues,
  type SwitchValues,
} from "./fund_order_rules";
import { useMutualFundStore, type Fund } from "./fund_store";

const productOf = (record: WidgetComponentProps["record"]) => (record.item_data as { product?: unknown } | undefined)?.product;
const sameCode = (a: unknown, b: unknown) => a !== undefined && a !== null && String(a).toLowerCase() === String(b ?? "").toLowerCase();
const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** The widget's chosen fund code, written back into its data; another form's choice is followed. */
function useChosenFund(record: WidgetComponentProps["record"], event: string, selectedCode: (selected: unknown) => unknown) {
  const chosen = productOf(record);
  const choose = (code: string | undefined, selected?: unknown) => {
    if (code && !sameCode(code, chosen)) useWidgetStore.getState().updateWidget(record.id, { item_data: { ...(record.item_data as object), product: code } });
    if (code) tell(event, { selected });
  };
  useCoreEventLatest<{ selected?: unknown } | undefined>(event, (payload) => {
    const code = selectedCode(payload?.selected);
    if (code && !sameCode(code, chosen)) useWidgetStore.getState().updateWidget(record.id, { item_data: { ...(record.item_data as object), product: String(code) } });
  });
  return [chosen === undefined || chosen === null ? undefined : String(chosen), choose] as const;
}

function SubmitButton({ text, disabled, sending, pinGate }: { text: string; disabled: boolean; sending: boolean; pinGate?: boolean }) {
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const locked = pinGate && !unlocked;
  return (
    <button type="submit" className="kp-fund-button orange" disabled={disabled && !locked}>
      {locked && <Icon name="lock" size={12} />}
      {sending ? "Loading ..." : text}
    </button>
  );
}

/** What the PIN gate does with a click on the submit button; true when the order may go on. */
function passedPinGate(): boolean {
  const pin = usePinValidationStore.getState();
  if (pin.pinAuthenticated) return true;
  pin.setOpenPinForm(true);
  return false;
}

// ---------------------------------------------------------------- subscribe

export function BuyOrderWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const [code, choose] = useChosenFund(record, "ChangeSelectedBuyMF", (f) => (f as Fund | undefined)?.id);
  const fund = funds.find((f) => sameCode(f.id, code));
  const owner = useFundOwner();
  const cash = useFundCash(owner.stockAccount);
  const sending = useFundOrderSending();
  const form = useForm<SubscribeValues>({ resolver: zodResolver(subscribeSchema), defaultValues: { amount: "", consent: false as true } });
  const [share, setShare] = useState<number | null>(null);
  const [message, setMessage] = useState("");
  const amount = form.watch("amount");
  const consent = form.watch("consent");
  const noAccount = !owner.invNo;
  const valid = filled(amount) && consent === true && !!fund;

  const submit = form.handleSubmit(async (values) => {
    if (!passedPinGate() || !fund || sending) return;
    const refusal = subscribeRefusal(values.amount, fund.subcrMinVal, cash.cashAvailForWithdraw);
    setMessage(refusal ?? "");
    if (refusal || !owner.invNo) return;
    const placed = await sendFundOrder({ kind: "subscribe", productCode: String(fund.id), invAmount: values.amount }, { cif: owner.cif, invNo: owner.invNo });
    if (placed === "answered") {
      form.reset({ amount: "", consent: false as true });
      setShare(null);
    }
  });

  return (
    <Widget id={record.id} title="Buy Order" width={record.width} height={record.height} minWidth={560} minHeight={280}>
      <div className="kp-fund-order" data-testid="fund-buy-order">
        <section className="kp-fund-order-detail">
          <FundSearchPicker label="Mutual fund to buy" funds={funds} value={fund ? String(fund.id) : undefined} onChange={(c) => choose(c, funds.find((f) => f.id === c))} />
          <DetailRows
            rows={[
              [`Current NAV (${fund ? navDateText(fund.navDate) : ""})`, fund ? `Rp ${toThousandFormat(num(fund.nav), undefined, true)}` : ""],
              ["Min. First Buy", fund ? `Rp ${String(fund.subcrMinVal ?? "")}` : ""],
              ["Min. Next Buy", fund ? `Rp ${String(fund.topupMinVal ?? "")}` : ""],
              ["Buy Fee", "Free"],
              ["Cash Available", <CashFigure known={cash.known}>{`Rp ${toThousandFormat(cash.mfBuyingPower)}`}</CashFigure>],
            ]}
          />
          {fund && (
            <button type="button" className="kp-fund-link" onClick={() => openProductDetail(fund.id, "mtl-buy-order")}>
              Product Detail
            </button>
          )}
        </section>
        <form className="kp-fund-order-form kp-fund-form" onSubmit={(e) => void submit(e)} onKeyDown={(e) => e.key === "Enter" && e.repeat && e.preventDefault()}>
          <label htmlFor={`${record.id}-amount`}>Subscription Amount</label>
          <DecimalField
            id={`${record.id}-amount`}
            label="Subscription Amount"
            decimals={2}
            value={amount}
            disabled={noAccount}
            placeholder="eg. Rp. 1.000.000"
            onChange={(text) => {
              form.setValue("amount", text, { shouldValidate: true });
              setShare(null);
              setMessage("");
            }}
          />
          <span />
          <SharePicker
            value={share}
            disabled={noAccount}
            onPick={(p) => {
              setShare(p);
              setMessage("");
              form.setValue("amount", String(Math.trunc(cash.cashAvailForWithdraw * p)), { shouldValidate: true });
            }}
          />
          <span>Payment Method</span>
          <span>RDN</span>
          <label className="kp-fund-consent">
            <Checkbox checked={consent === true} onChange={(e) => form.setValue("consent", e.target.checked as true, { shouldValidate: true })} />
            <span>{CONSENT}</span>
          </label>
          <div role="status" className="kp-fund-error">
            {message}
          </div>
          <SubmitButton text="Submit Buy" disabled={!valid || sending} sending={sending} pinGate />
        </form>
      </div>
    </Widget>
  );
}

// ---------------------------------------------------------------- redeem

/** The catalogue funds the user holds, and the position of the chosen one (the first without a choice). */
function useHeldFund(code: string | undefined) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const positions = useMFPositionStore((s) => s.mfPosData);
  const held = useMemo(() => funds.filter((f) => positions.some((p) => sameCode(p.id, f.id))), [funds, positions]);
  const position: MFPosition | undefined = code ? positions.find((p) => sameCode(p.id, code)) : positions[0];
  const fund = position ? funds.find((f) => sameCode(f.id, position.id)) : undefined;
  return { held, positions, position, fund };
}

export function SellOrderWidget({ record }: WidgetComponentProps) {
  const [code, choose] = useChosenFund(record, "ChangeSelectedSellMF", (p) => (p as MFPosition | undefined)?.id);
  const { held, positions, position } = useHeldFund(code);
  const owner = useFundOwner();
  const sending = useFundOrderSending();
  const empty = { amount: "", units: "" };
  const form = useForm<RedeemValues>({ resolver: zodResolver(redeemSchema), defaultValues: empty });
  const [share, setShare] = useState<number | null>(null);
  const [message, setMessage] = useState("");
  const amount = form.watch("amount");
  const units = form.watch("units");
  const none = positions.length === 0;
  const lastNav = position?.last_nav;
  const set = (next: RedeemValues) => {
    form.setValue("amount", next.amount, { shouldValidate: true });
    form.setValue("units", next.units, { shouldValidate: true });
  };
  const clear = () => {
    form.reset(empty);
    setShare(null);
    setMessage("");
  };
  const positionId = position?.id;
  useEffect(clear, [positionId]); // eslint-disable-line react-hooks/exhaustive-deps

  const pick = (p: number | null) => {
    setShare(p);
    setMessage("");
    if (p === null || !position) return;
    if (p === 1) return set({ amount: cutDecimal(num(position.market_value), 2), units: unitsOfShare(position.unit_val, 1) });
    const u = unitsOfShare(position.unit_val, p);
    set({ units: u, amount: amountOfUnits(u, lastNav) });
  };

  const submit = form.handleSubmit(async (values) => {
    if (!passedPinGate() || !position || sending) return;
    const refusal = redeemRefusal(values.units, position);
    setMessage(refusal ?? "");
    if (refusal || !owner.invNo) return;
    const order = { kind: "redeem" as const, productCode: String(position.prd_code), unit: values.units, isFull: share === 1 };
    if ((await sendFundOrder(order, { cif: owner.cif, invNo: owner.invNo })) === "answered") clear();
  });

  const value = (v: unknown, shown: (x: unknown) => string) => (position ? shown(v) : "");
  return (
    <Widget id={record.id} title="Sell Order" width={record.width} height={record.height} minWidth={560} minHeight={280}>
      <div className="kp-fund-order" data-testid="fund-sell-order">
        <section className="kp-fund-order-detail">
          <FundSearchPicker
            label="Mutual fund to sell"
            funds={held}
            disabled={none}
            value={positionId}
            onChange={(c) => choose(c, positions.find((p) => sameCode(p.id, c)))}
          />
          <DetailRows
            rows={[
              ["Current Value", value(position?.market_value, (v) => `Rp ${toThousandFormat(num(v), undefined, true)}`)],
              ["Total Units", value(position?.unit_val, (v) => String(v ?? ""))],
              ["Current NAV", value(lastNav, (v) => `Rp ${String(v ?? "")}`)],
              ["Min. Sell", value(position?.redMinVal, (v) => `Rp ${String(v ?? "")}`)],
              ["Min. Balance Value (Redemption)", value(position?.redMinVal, (v) => `Rp ${String(v ?? "")}`)],
              ["Sell Fee", "Free"],
            ]}
          />
          {position && (
            <button type="button" className="kp-fund-link" onClick={() => openProductDetail(position.id, "mtl-sell-order")}>
              Product Detail
            </button>
          )}
        </section>
        <form className="kp-fund-order-form kp-fund-form" onSubmit={(e) => void submit(e)} onKeyDown={(e) => e.key === "Enter" && e.repeat && e.preventDefault()}>
          <AmountAndUnits
            id={record.id}
            amountLabel="Redemption Amount"
            values={{ amount, units }}
            nav={lastNav}
            disabled={none}
            onChange={(next) => {
              set(next);
              setShare(null);
              setMessage("");
            }}
          />
          <span />
          <SharePicker value={share} disabled={none} onPick={pick} />
          <label className="kp-fund-consent">
            <Checkbox checked={share === 1} disabled={none} onChange={(e) => pick(e.target.checked ? 1 : null)} />
            <span>Sell All</span>
          </label>
          <span />
          <span>Redemption Account</span>
          <span>RDN</span>
          <div role="status" className="kp-fund-error">
            {message}
          </div>
          <SubmitButton text="Submit Sell" disabled={none || !filled(amount) || !filled(units) || sending} sending={sending} pinGate />
        </form>
      </div>
    </Widget>
  );
}

// ---------------------------------------------------------------- switch

interface SwitchTarget {
  id: unknown;
  shortname?: unknown;
}

/** The funds of the source fund's investment manager that it may be switched into. */
function useSwitchTargets(fund: Fund | undefined): SwitchTarget[] {
  const [targets, setTargets] = useState<SwitchTarget[]>([]);
  const miId = fund?.miId;
  const id = fund?.id;
  useEffect(() => {
    setTargets([]);
    if (!id) return;
    let live = true;
    getListSwitchByMi<SwitchTarget[]>(String(miId ?? ""), String(id))
      .then((list) => live && setTargets(Array.isArray(list) ? list : []))
      .catch((e) => console.error(e));
    return () => {
      live = false;
    };
  }, [miId, id]);
  return targets;
}

export function SwitchOrderWidget({ record }: WidgetComponentProps) {
  const [code, choose] = useChosenFund(record, "ChangeSelectedSwitchMF", (f) => (f as Fund | undefined)?.id);
  const { held, positions, position, fund } = useHeldFund(code);
  const targets = useSwitchTargets(fund);
  const owner = useFundOwner();
  const sending = useFundOrderSending();
  const reset = { target: "", amount: "0", units: "0" };
  const form = useForm<SwitchValues>({ resolver: zodResolver(switchSchema), defaultValues: reset });
  const [share, setShare] = useState<number | null>(null);
  const [target, amount, units] = form.watch(["target", "amount", "units"]);
  const none = positions.length === 0 || !owner.invNo;
  const nav = fund?.nav;
  const set = (next: Partial<SwitchValues>) => {
    for (const [k, v] of Object.entries(next)) form.setValue(k as keyof SwitchValues, v, { shouldValidate: true });
  };
  const positionId = position?.id;
  useEffect(() => {
    form.reset({ ...reset, target: form.getValues("target") });
    setShare(null);
  }, [positionId]); // eslint-disable-line react-hooks/exhaustive-deps
  // The first target is preselected whenever the list changes.
  useEffect(() => set({ target: targets[0] ? String(targets[0].id) : "" }), [targets]); // eslint-disable-line react-hooks/exhaustive-deps
  useCoreEventLatest("OpenProductDetailSwitch", () => target && openProductDetail(target, "mtl-switching-order"));

  const pick = (p: number | null) => {
    setShare(p);
    if (p === null || !position) return;
    const u = unitsOfShare(position.unit_val, p);
    set({ units: u, amount: amountOfUnits(u, nav) });
  };

  const submit = form.handleSubmit(async (values) => {
    if (!position || !owner.invNo || sending) return;
    console.info("Swtiching Mutual Fund");
    const order = { kind: "switch" as const, productCodeOut: String(position.prd_code), productCodeIn: values.target, unit: values.units };
    if ((await sendFundOrder(order, { cif: owner.cif, invNo: owner.invNo })) === "answered") {
      form.reset({ ...reset, target: values.target });
      setShare(null);
    }
  });

  const navDate = fund?.navDate;
  return (
    <Widget id={record.id} title="Switch Order" width={record.width} height={record.height} minWidth={560} minHeight={280}>
      <div className="kp-fund-order" data-testid="fund-switch-order">
        <section className="kp-fund-order-detail">
          <FundSearchPicker
            label="Mutual fund to switch from"
            funds={held}
            disabled={positions.length === 0}
            value={positionId}
            onChange={(c) => choose(c, held.find((f) => sameCode(f.id, c)))}
          />
          <DetailRows
            rows={[
              ["Total Units", position ? String(position.unit_val ?? "") : ""],
              [navDate ? `Last NAV (${navDateText(navDate)})` : "Last NAV ", position ? `Rp ${String(position.last_nav ?? "")}` : ""],
            ]}
          />
          <button type="button" className="kp-fund-link" onClick={() => tell("OpenProductDetailSwitch")}>
            Product Detail Switch
          </button>
        </section>
        <form className="kp-fund-order-form kp-fund-form" onSubmit={(e) => void submit(e)} onKeyDown={(e) => e.key === "Enter" && e.repeat && e.preventDefault()}>
          <span>Switching To</span>
          <PickList
            label="Switching To"
            placeholder="Select MF"
            disabled={targets.length === 0}
            options={targets.map((t) => ({ value: String(t.id), label: String(t.shortname ?? t.id) }))}
            value={target}
            onChange={(v) => set({ target: String(v) })}
          />
          <AmountAndUnits
            id={record.id}
            amountLabel="Switching Amount"
            values={{ amount, units }}
            nav={nav}
            disabled={none}
            onChange={(next) => {
              set(next);
              setShare(null);
            }}
          />
          <span />
          <SharePicker value={share} disabled={none} onPick={pick} />
          <label className="kp-fund-consent">
            <Checkbox checked={share === 1} disabled={none} onChange={(e) => pick(e.target.checked ? 1 : null)} />
            <span>Switch All</span>
          </label>
          <span />
          <SubmitButton text="Submit Switch" disabled={none || !target || !filled(amount) || !filled(units) || sending} sending={sending} />
        </form>
      </div>
    </Widget>
  );
}

// What the fund order forms share: the signed-in user's fund and stock accounts, the stock
// account's cash, the decimal-text field, the percentage picker and the detail rows.
import { useEffect, useState, type ReactNode } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { decodeUserInfo } from "../../context/auth/user_info";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { amountOfUnits, decimalOfTyped, SHARES, shownDecimal, unitsOfAmount } from "./fund_order_rules";

export interface FundOwner {
  cif: string;
  /** The fund account ("...F"); none for a user without one. */
  invNo?: string;
  /** The stock account ("...T") whose cash pays for subscriptions. */
  stockAccount?: string;
}

/** The signed-in user's accounts; empty until the token is read. */
export function useFundOwner(): FundOwner {
  const [owner, setOwner] = useState<FundOwner>({ cif: "" });
  useEffect(() => {
    let live = true;
    decodeUserInfo()
      .then((who) => {
        if (!live) return;
        setOwner({ cif: who.user_cif ?? "", invNo: who.list_acc.find((a) => a.endsWith("F")), stockAccount: who.list_acc.find((a) => a.endsWith("T")) });
      })
      .catch((e) => console.error(e));
    return () => {
      live = false;
    };
  }, []);
  return owner;
}

/**
 * The stock account's cash: what may be spent on funds, and what may be withdrawn; `known` once the
 * account has been read (until then the figures are 0, which a view must not show as the cash).
 */
export function useFundCash(stockAccount?: string) {
  const cash = useCashPositionStore((s) => (stockAccount ? s.cashPosData[stockAccount] : undefined));
  useEffect(() => {
    if (stockAccount && !useCashPositionStore.getState().cashPosData[stockAccount]) void useCashPositionStore.getState().setCashPosData(stockAccount);
  }, [stockAccount]);
  return { mfBuyingPower: cash?.mfBuyingPower ?? 0, cashAvailForWithdraw: cash?.cashAvailForWithdraw ?? 0, known: cash !== undefined };
}

/** A cash figure, or a small spinner while the account has not been read. */
export function CashFigure({ known, children }: { known: boolean; children: ReactNode }) {
  return known ? <>{children}</> : <LoadingSpinner className="kp-fund-cash-loading" size={12} />;
}

/** A field of a decimal text: "." groups thousands and "," marks decimals as the user sees it. */
export function DecimalField(props: {
  id: string;
  label: string;
  value: string;
  onChange(text: string): void;
  decimals: number;
  disabled?: boolean;
  placeholder?: string;
}) {
  const { id, label, value, onChange, decimals, disabled, placeholder } = props;
  return (
    <input
      id={id}
      aria-label={label}
      inputMode="decimal"
      autoComplete="off"
      value={shownDecimal(value)}
      disabled={disabled}
      placeholder={placeholder}
      onChange={(e) => onChange(decimalOfTyped(e.target.value, decimals))}
    />
  );
}

/** An amount and its units at the NAV: typing either gives the other. */
export function AmountAndUnits(props: {
  id: string;
  amountLabel: string;
  values: { amount: string; units: string };
  nav: unknown;
  disabled?: boolean;
  onChange(next: { amount: string; units: string }): void;
}) {
  const { id, amountLabel, values, nav, disabled, onChange } = props;
  return (
    <>
      <label htmlFor={`${id}-amount`}>{amountLabel}</label>
      <DecimalField
        id={`${id}-amount`}
        label={amountLabel}
        decimals={2}
        value={values.amount}
        disabled={disabled}
        onChange={(amount) => onChange({ amount, units: unitsOfAmount(amount, nav) })}
      />
      <label htmlFor={`${id}-units`}>Units Amount</label>
      <DecimalField id={`${id}-units`} label="Units Amount" decimals={5} value={values.units} disabled={disabled} onChange={(units) => onChange({ units, amount: amountOfUnits(units, nav) })} />
    </>
  );
}

export function SharePicker({ value, onPick, disabled }: { value: number | null; onPick(share: number): void; disabled?: boolean }) {
  return (
    <div className="kp-fund-shares" role="group" aria-label="Percentage">
      {SHARES.map(({ label, share }) => (
        <button key={label} type="button" disabled={disabled} aria-pressed={value === share} className={value === share ? "active" : ""} onClick={() => onPick(share)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function DetailRows({ rows }: { rows: ReadonlyArray<[ReactNode, ReactNode]> }) {
  return (
    <dl className="kp-fund-facts">
      {rows.map(([label, value], i) => (
        <div key={i} className="kp-fund-fact">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

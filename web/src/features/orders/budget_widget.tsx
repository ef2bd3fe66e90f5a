// Setting Budget: the amount the user means to trade with, never above the cash of the first
// trading account.
import { useEffect, useRef, useState } from "react";

import { useConfirm } from "../../components/common/confirm";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAuth } from "../../context/auth/auth_provider";
import { useAuthStore } from "../../context/auth/auth_store";
import { decodeClaims, firstTradingAccount } from "../../context/auth/user_info";
import { useCashPositionStore, type CashPosition } from "../../context/stores/cash_position_store";
import { formatAsThousand } from "../../libraries/format";
import { failureDialog, okDialog } from "../../components/pin/pin_widgets";
import { updateUserBudget } from "./api/update_user_budget";
import "./orders.css";

export const BUDGET_OVER_CASH = "The budget cannot exceed the available cash!";
const TITLE = "Setting Budget";

/** What the field keeps of a typed text: its digits, at most 30 characters shown. */
export const budgetDigits = (typed: string) => typed.replace(/\D/g, "").replace(/^0+(?=\d)/, "");

/** The message that keeps Save disabled, or "" when the amount may be saved. */
export function budgetProblem(amount: number, cash: Pick<CashPosition, "cashAvailForWithdraw" | "cashBalance"> | undefined): string {
  if (!(amount > 0) || !cash) return "";
  return amount > cash.cashAvailForWithdraw || amount > cash.cashBalance ? BUDGET_OVER_CASH : "";
}

function firstTradingAccountCode(token: string): string {
  try {
    return firstTradingAccount(decodeClaims(token).list_acc);
  } catch {
    return "";
  }
}

/** Inside the frame, whose confirmation provider shows its dialogs. */
function BudgetForm({ id }: { id: string }) {
  const confirm = useConfirm();
  const { logout } = useAuth();
  const account = firstTradingAccountCode(useAuthStore((s) => s.userAccessToken));
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const [digits, setDigits] = useState("");
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (account) void useCashPositionStore.getState().setCashPosData(account);
  }, [account]);

  const amount = Number(digits || "0");
  const problem = budgetProblem(amount, cash);

  const save = async () => {
    if (!(amount > 0) || !cash || problem || saving) return;
    setSaving(true);
    try {
      await updateUserBudget(amount);
      await okDialog(confirm, TITLE, "Save budget success");
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to update setting budget", e);
    } finally {
      setSaving(false);
      setDigits("");
      field.current?.focus();
    }
  };

  return (
      <form
        className="kp-budget"
        data-testid="setting-budget"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label htmlFor={`${id}-budget`}>Your Budget</label>
        <div className="kp-field kp-left">
          <input
            ref={field}
            id={`${id}-budget`}
            inputMode="numeric"
            maxLength={30}
            placeholder="Contoh: 10.000.000"
            value={digits ? formatAsThousand(digits) : ""}
            onChange={(e) => setDigits(budgetDigits(e.target.value))}
          />
        </div>
        {problem && (
          <div role="alert" className="kp-order-split-message">
            {problem}
          </div>
        )}
        <button type="submit" className="kp-button-orange" disabled={!(amount > 0) || !cash || !!problem || saving}>
          Save
        </button>
      </form>
  );
}

export default function BudgetWidget({ record }: WidgetComponentProps) {
  return (
    <Widget id={record.id} title={TITLE} width={300} height={200} noMax noResize>
      <BudgetForm id={record.id} />
    </Widget>
  );
}

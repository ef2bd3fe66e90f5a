// Online Cash Withdrawal: from the fund account (RDN) to the customer's own bank account, for at
// most the cash that may be withdrawn less a remaining balance, after the PIN.
import { useEffect, useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useAuthStore } from "../../context/auth/auth_store";
import { decodeClaims } from "../../context/auth/user_info";
import { useAccountInfoStore } from "../../context/stores/account_info_store";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { formatAsThousand, formatBankNumber } from "../../libraries/format";
import { rejectionText } from "../../libraries/request_error";
import { PinForm } from "../../components/pin/pin_form";
import { postOnlineWithdrawal } from "../../libraries/commands.generated";

export const MINIMUM_WITHDRAWAL = 100_000;
const CASH_LOAD_FAILED = "Failed invoke get acc cash position";

/** The amount's error text, or "" when it may be withdrawn from `available`. */
export function withdrawalError(amount: number, available: number): string {
  if (!(amount >= MINIMUM_WITHDRAWAL)) return "Minimum withdrawal is 100.000";
  if (available - amount < MINIMUM_WITHDRAWAL) return "Minimum remaining balance is 100.000";
  return "";
}

const TERMS = [
  "Permohonan penarikan dana yang dibuat setelah pukul 10:15 WIB akan diproses pada hari kerja berikutnya.",
  "Penarikan dana ke rekening pribadi dengan bank yang sama tidak akan dikenakan biaya transfer.",
  "Penarikan dana ke rekening pribadi di bank yang berbeda akan dikenakan biaya transfer sesuai ketentuan bank (LLG/BI-FAST/RTGS).",
];

const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));

function withdrawalRequest(account: string, amount: number): string {
  let claims: { preferred_username?: string; user_cif?: string } = {};
  try {
    claims = decodeClaims(useAuthStore.getState().userAccessToken);
  } catch {
    // No token: the back end refuses the request with its own text.
  }
  return JSON.stringify({ userid: claims.preferred_username ?? "", ops: "ocw", cifcode: claims.user_cif ?? "", accno: account, amount: String(amount) });
}

function AccountLine({ label, testId, holder, children }: { label: string; testId: string; holder: string; children: string }) {
  return (
    <div>
      <span>{label}</span>{" "}
      <span className="mp-mask" data-testid={testId}>
        {children}
      </span>{" "}
      <span>{holder}</span>
    </div>
  );
}

export default function OnlineCashWithdrawalWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const info = useAccountInfoStore((s) => s.byAccount(account));
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const [loading, setLoading] = useState(true);
  const [amountText, setAmountText] = useState("");
  const [pending, setPending] = useState<number | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [message, setMessage] = useState<{ kind: "info" | "error"; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    setLoading(true);
    const accountLoad = useAccountInfoStore
      .getState()
      .fetchAccountInfo()
      .catch((e: unknown) => console.error("Failed invoke get account info", e));
    const cashLoad = useCashPositionStore.getState().setCashPosData(account, CASH_LOAD_FAILED);
    void Promise.all([accountLoad, cashLoad]).then(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [account]);

  const available = cash?.cashAvailForWithdraw ?? 0;
  const amount = Number(amountText);
  const error = amountText === "" ? "" : withdrawalError(amount, available);
  const regular = !account.endsWith("M");
  const holder = text(info?.bankaccname).toLowerCase();

  async function submit(value: number) {
    setSubmitting(true);
    try {
      const answer = await postOnlineWithdrawal<{ status?: string }>(withdrawalRequest(account, value));
      await useCashPositionStore.getState().setCashPosData(account, CASH_LOAD_FAILED);
      setAmountText("");
      setMessage({ kind: "info", text: text(answer?.status) });
    } catch (e) {
      console.error(e);
      setMessage({ kind: "error", text: rejectionText(e) });
    } finally {
      setSubmitting(false);
    }
  }

  return (
    <Widget id={record.id} title="Online Cash Withdrawal" width={record.width} height={record.height}>
      <DataStateWrapper loading={loading}>
        <div data-testid="online-cash-withdrawal" style={{ padding: 8, fontSize: 12, overflowY: "auto", height: "100%" }}>
          {!regular && <div role="alert">Cannot Make Cash Withdraw from Non Regular Account</div>}
          <AccountLine label="Withdraw from RDN:" testId="withdraw-from" holder={holder}>
            {info ? `${text(info.rdnBankCode)} - ${formatBankNumber(text(info.rdnAccNo))}` : "-"}
          </AccountLine>
          <AccountLine label="Transfer to:" testId="transfer-to" holder={holder}>
            {info ? `${text(info.bankbranch)} - ${formatBankNumber(text(info.bankaccno))}` : "-"}
          </AccountLine>
          <div>
            <span>Available Cash</span>{" "}
            <span className="mp-mask" data-testid="available-cash">
              {formatAsThousand(available)}
            </span>
          </div>
          <form
            className="kp-form-row"
            style={{ margin: "8px 0" }}
            onSubmit={(e) => {
              e.preventDefault();
              setMessage(null);
              setPending(amount);
            }}
          >
            <label className="kp-form-row">
              <span className="kp-form-label">Withdrawal Amount</span>
              <span className="kp-field kp-left">
                <input type="number" value={amountText} onChange={(e) => setAmountText(e.target.value)} />
              </span>
            </label>
            {error && <div data-testid="withdrawal-error">{error}</div>}
            <button type="submit" className="kp-button-orange" disabled={submitting || !info || !regular || amountText === "" || error !== ""}>
              Withdraw
            </button>
          </form>
          {message && <div role={message.kind === "error" ? "alert" : "status"}>{message.text}</div>}
          <div>Syarat dan Ketentuan</div>
          <ol>
            {TERMS.map((t) => (
              <li key={t}>{t}</li>
            ))}
          </ol>
        </div>
        {pending !== null && (
          <PinForm
            customUse
            onClose={() => setPending(null)}
            onSuccess={() => {
              const value = pending;
              setPending(null);
              void submit(value);
            }}
          />
        )}
      </DataStateWrapper>
    </Widget>
  );
}

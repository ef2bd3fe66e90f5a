// The form that sets a new password with a reset code; the body of the reset screen and of the
// change-password widget.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useState } from "react";
import { useForm, useWatch } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { z } from "zod";

import { useConfirm } from "../common/confirm";
import { LoadingSpinner } from "../common/loading";
import { FieldError, noAuto, SecretField } from "../forms/secret_field";
import { useAuth } from "../../context/auth/auth_provider";
import { fillResetFundList, FUND_CATALOGUE_LOAD, runSignInLoads } from "../../context/auth/auth_store";
import { getAsmgProductList } from "../../libraries/commands.generated";
import { invoke } from "../../libraries/core";
import { delay } from "../../libraries/helpers";
import { useCountdown } from "../../libraries/hooks/use_countdown";
import { getCurrentWindow } from "../../libraries/plugins/window";
import { ownMessage } from "../../libraries/request_error";
import { otpCountdownSeconds, otpFailureText, OTP_SENT_TEXT, sendOtp } from "./otp";
import { resetPasswordForgot } from "../../libraries/commands.generated";

export const resetPasswordSchema = z
  .object({
    otpcode: z.string().min(6, "OTP code is required").max(6, "Invalid input"),
    password: z.string().min(8, "New password is required"),
    confirmPassword: z.string().min(8, "You need to enter the same password"),
  })
  .refine((v) => v.password === v.confirmPassword, {
    message: "You need to enter the same password",
    path: ["confirmPassword"],
  });

type ResetValues = z.infer<typeof resetPasswordSchema>;

export const PASSWORD_REQUIREMENTS: ReadonlyArray<{ marker: string; caption: string; test: (p: string) => boolean }> = [
  { marker: "A", caption: "Huruf Kapital", test: (p) => /[A-Z]/.test(p) },
  { marker: "a", caption: "Huruf Kecil", test: (p) => /[a-z]/.test(p) },
  { marker: "8+", caption: "Karakter", test: (p) => p.length >= 8 },
  { marker: "123", caption: "Angka", test: (p) => /[0-9]/.test(p) },
  { marker: "@$#", caption: "Simbol", test: (p) => /[@.#$!%*?&]/.test(p) },
];

export const meetsRequirements = (p: string) => PASSWORD_REQUIREMENTS.every((r) => r.test(p));

/** The windows of this session to reload after a password change; none known by default. */
let activeWindowLabels: () => string[] = () => [];
export function setActiveWindowSource(source: () => string[]): void {
  activeWindowLabels = source;
}

export interface ResetPasswordFormProps {
  userId: string;
  countdown?: number;
  isWidget?: boolean;
}

export function ResetPasswordForm({ userId, countdown: start = 0, isWidget = false }: ResetPasswordFormProps) {
  const confirm = useConfirm();
  const navigate = useNavigate();
  const { login, logout } = useAuth();
  const [countdown, setCountdown] = useCountdown(start);
  const [resending, setResending] = useState(false);
  const [busy, setBusy] = useState(false);
  const [show, setShow] = useState(false);
  const { register, handleSubmit, reset, setError, setFocus, control, formState } = useForm<ResetValues>({
    resolver: zodResolver(resetPasswordSchema),
    defaultValues: { otpcode: "", password: "", confirmPassword: "" },
  });
  const password = useWatch({ control, name: "password" }) ?? "";

  useEffect(() => setFocus("otpcode"), [setFocus]);

  const resend = async () => {
    if (countdown > 0 || resending) return;
    setResending(true);
    try {
      const answer = await sendOtp(userId);
      toast.info(OTP_SENT_TEXT);
      setCountdown(otpCountdownSeconds(answer));
    } catch (e) {
      console.error("Failed invoke send otp", e);
      toast.error(otpFailureText(e));
    } finally {
      setResending(false);
    }
  };

  const reloadOthers = async (includeThis: boolean) => {
    const me = getCurrentWindow().label;
    for (const label of activeWindowLabels()) {
      if (!includeThis && label === me) continue;
      await invoke<void>("refresh_window", { label }).catch((e) => console.error("[reset-password] refresh_window", e));
    }
  };

  const signInAgain = async (newPassword: string) => {
    const id = toast.loading("Sedang memproses...");
    try {
      await delay(3000);
      await login(userId, newPassword);
      // The same loads as any sign-in: without them the order forms lack price fractions and the
      // workspaces are not settled before the stock screen.
      await runSignInLoads([FUND_CATALOGUE_LOAD]);
      await getAsmgProductList("1")
        .then(fillResetFundList)
        .catch((e) => console.error("Failed invoke get asmg product list", e));
      await invoke<void>("maximize_window").catch(() => undefined);
      navigate("/stock", { replace: true });
      await reloadOthers(false);
      toast.success("Berhasil Login!", { id });
    } catch (e) {
      console.error("[login-form]", e);
      toast.error("Terdapat masalah, mohon hubungi customer service!", { id });
      navigate("/login?nowarn=true");
    }
  };

  const clearForm = () => {
    reset();
    setTimeout(() => setFocus("otpcode"), 0);
  };

  const onSubmit = handleSubmit(async (values) => {
    if (!meetsRequirements(values.password)) {
      setError("password", { message: "You need to fullfill all requirements" });
      return;
    }
    setBusy(true);
    try {
      await resetPasswordForgot(values.otpcode, userId, values.password);
    } catch (e) {
      toast.error(ownMessage(e));
      setBusy(false);
      clearForm();
      return;
    }
    await confirm({
      title: "Change password Success",
      message: "Cool, your new password is saved!",
      confirmText: "Ok",
      confirmOnly: true,
      width: 260,
    });
    if (isWidget) {
      await logout(true).catch(() => undefined);
      await reloadOthers(true);
      navigate("/login?nowarn=true", { replace: true });
    } else if (userId) {
      await signInAgain(values.password);
    }
    setBusy(false);
    clearForm();
  });

  // One eye shows or hides both passwords.
  const bothShown = { placeholder: "Contoh: Quendral123", shown: show, onToggle: () => setShow((v) => !v) };

  return (
    <form onSubmit={onSubmit} noValidate style={{ display: "flex", flexDirection: "column", gap: 10, padding: 16 }}>
      <div className="kp-form-row">
        <label htmlFor="reset-otp" className="kp-form-label">
          OTP Code
        </label>
        <div className="kp-field kp-left">
          <input id="reset-otp" placeholder="Input OTP code" {...noAuto} {...register("otpcode")} />
          <button
            type="button"
            className="kp-clear-button"
            disabled={countdown > 0 || resending}
            onClick={resend}
            style={{ color: countdown > 0 ? "#8C8C8C" : "#F58220", whiteSpace: "nowrap", paddingRight: 8 }}
          >
            Send OTP {countdown > 0 ? `(${countdown})` : ""}
            {resending && <LoadingSpinner size={12} />}
          </button>
        </div>
        <FieldError error={formState.errors.otpcode?.message} />
      </div>
      <SecretField id="reset-password" label="New Password" error={formState.errors.password?.message} reg={register("password")} {...bothShown} />
      <SecretField
        id="reset-confirm"
        label="Confirm New Password"
        error={formState.errors.confirmPassword?.message}
        reg={register("confirmPassword")}
        {...bothShown}
      />
      <p style={{ fontSize: 11 }}>
        Password harus terdiri dari min 8 karakter, terdiri dari huruf besar &amp; kecil, angka, dan simbol.
      </p>
      <ul style={{ display: "flex", gap: 8, listStyle: "none", padding: 0 }}>
        {PASSWORD_REQUIREMENTS.map((r) => {
          const met = r.test(password);
          return (
            <li key={r.marker} data-met={met ? "1" : "0"} style={{ color: met ? "#F58220" : "#8C8C8C", textAlign: "center" }}>
              <div>{r.marker}</div>
              <div style={{ fontSize: 10 }}>{r.caption}</div>
            </li>
          );
        })}
      </ul>
      <button type="submit" className="kp-button-orange" disabled={busy}>
        Submit
      </button>
    </form>
  );
}

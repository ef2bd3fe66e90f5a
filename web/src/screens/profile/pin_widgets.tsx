// The widgets that change the PIN, reset it with a code, and change the password. Each closes
// itself when a sign-out begins ("OnLogoutEvent").
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useRef, useState } from "react";
import { useForm } from "react-hook-form";
import { toast } from "sonner";
import { z } from "zod";

import { useConfirm, type Confirm } from "../../components/common/confirm";
import { LoadingSpinner } from "../../components/common/loading";
import { useAuth, useCoreEvent } from "../../context/auth/auth_provider";
import { useLoginStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { invoke } from "../../libraries/core";
import { otpCountdownSeconds, otpFailureText, OTP_SENT_TEXT, sendOtp } from "../auth/otp";
import { ResetPasswordForm } from "../auth/reset_password_form";
import { isSessionExpiredError, ownMessage, rejectionText } from "../../libraries/request_error";

const pin = (message: string) => z.string().min(6, message).max(6, message);

export const changePinSchema = z
  .object({
    oldPin: pin("Your current PIN incorrect"),
    newPin: pin("New PIN is required"),
    confirmPin: pin("You need to enter the same 6-digit pin"),
  })
  .refine((v) => v.newPin === v.confirmPin, { message: "Passwords don't match", path: ["confirmPin"] });

export const resetPinOtpSchema = z.object({ otp: z.string().min(6, "Invalid OTP code entered.") });

export const resetPinNewSchema = z
  .object({
    newPin: pin("New PIN is required"),
    repeatPin: pin("You need to enter the same 6-digit pin"),
  })
  .refine((v) => v.newPin === v.repeatPin, { message: "PIN don't match", path: ["repeatPin"] });

const noAuto = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;
const fieldError = { color: "#E0342B", fontSize: 11, margin: "2px 0 0" } as const;

const okDialog = (confirm: Confirm, title: string, message: string) =>
  confirm({ title, message, confirmText: "Ok", confirmOnly: true, width: 260 });

/** The two standard failure dialogs: an ended session signs out after its dialog. */
async function failureDialog(confirm: Confirm, logout: (nowarn?: boolean) => Promise<void>, title: string, e: unknown, message = ownMessage(e)) {
  if (isSessionExpiredError(e)) {
    await okDialog(confirm, title, "Your session has been expired!");
    await logout(true).catch(() => undefined);
    return;
  }
  await okDialog(confirm, title, message);
}

function PinField({ id, label, error, reg }: { id: string; label: string; error?: string; reg: object }) {
  const [show, setShow] = useState(false);
  return (
    <>
      <label htmlFor={id}>{label}</label>
      <div style={{ display: "flex" }}>
        <input id={id} type={show ? "text" : "password"} maxLength={6} placeholder="Contoh: 123456" {...noAuto} {...reg} />
        <button type="button" aria-label={`show ${label}`} onClick={() => setShow((v) => !v)}>
          👁
        </button>
      </div>
      {error && <p style={fieldError}>{error}</p>}
    </>
  );
}

export interface WidgetProps {
  onClose: () => void;
}

export function ChangePinWidget({ onClose }: WidgetProps) {
  const confirm = useConfirm();
  const { logout } = useAuth();
  useCoreEvent("OnLogoutEvent", onClose);
  const { register, handleSubmit, reset, setFocus, formState } = useForm<z.infer<typeof changePinSchema>>({
    resolver: zodResolver(changePinSchema),
    defaultValues: { oldPin: "", newPin: "", confirmPin: "" },
  });
  const onSubmit = handleSubmit(async ({ oldPin, newPin }) => {
    try {
      await invoke("change_pin", { oldPin, newPin });
      await okDialog(confirm, "Change PIN Success", "Cool, your new PIN is saved!");
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to change PIN", e);
    }
    reset();
    setTimeout(() => setFocus("oldPin"), 0);
  });
  return (
    <form data-widget="stk-setting-change-pin" onSubmit={onSubmit} noValidate style={{ display: "flex", flexDirection: "column", gap: 8, padding: 12 }}>
      <PinField id="change-old" label="Current PIN" error={formState.errors.oldPin?.message} reg={register("oldPin")} />
      <PinField id="change-new" label="New PIN" error={formState.errors.newPin?.message} reg={register("newPin")} />
      <PinField id="change-confirm" label="Confirm New PIN" error={formState.errors.confirmPin?.message} reg={register("confirmPin")} />
      <button type="submit">Save</button>
    </form>
  );
}

export function ResetPinWidget({ onClose, onTitle }: WidgetProps & { onTitle?: (title: string) => void }) {
  const confirm = useConfirm();
  const { logout } = useAuth();
  const [step, setStep] = useState<"otp" | "pin">("otp");
  const requested = useRef(false);
  useCoreEvent("OnLogoutEvent", onClose);

  const otpForm = useForm<z.infer<typeof resetPinOtpSchema>>({ resolver: zodResolver(resetPinOtpSchema), defaultValues: { otp: "" } });
  const pinForm = useForm<z.infer<typeof resetPinNewSchema>>({
    resolver: zodResolver(resetPinNewSchema),
    defaultValues: { newPin: "", repeatPin: "" },
  });

  useEffect(() => {
    onTitle?.(step === "otp" ? "OTP Code" : "Change PIN");
  }, [step, onTitle]);

  useEffect(() => {
    if (requested.current) return;
    requested.current = true;
    invoke("reset_pin_request").catch((e) => failureDialog(confirm, logout, "Failed to change PIN", e));
  }, [confirm, logout]);

  const submitOtp = otpForm.handleSubmit(async ({ otp }) => {
    try {
      await invoke("reset_pin_verification", { otp });
      setStep("pin");
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to change PIN", e, rejectionText(e));
    }
    otpForm.reset();
    setTimeout(() => otpForm.setFocus("otp"), 0);
  });

  const submitPin = pinForm.handleSubmit(async ({ newPin }) => {
    try {
      await invoke("reset_pin_set_new_pin", { pin: newPin });
      await okDialog(confirm, "Change PIN Success", "Cool, your new PIN is saved!");
      setStep("otp");
      usePinValidationStore.getState().setMustSetNewPin(false);
      onClose();
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to change PIN", e);
    }
    pinForm.reset();
  });

  if (step === "otp") {
    return (
      <form data-widget="stk-setting-reset-pin" onSubmit={submitOtp} noValidate style={{ display: "flex", flexDirection: "column", gap: 8, padding: 12 }}>
        <label htmlFor="reset-pin-otp">Verification Code</label>
        <input id="reset-pin-otp" type="password" placeholder="********" {...noAuto} {...otpForm.register("otp")} />
        {otpForm.formState.errors.otp && <p style={fieldError}>{otpForm.formState.errors.otp.message}</p>}
        <button type="submit">Submit</button>
      </form>
    );
  }
  return (
    <form data-widget="stk-setting-reset-pin" onSubmit={submitPin} noValidate style={{ display: "flex", flexDirection: "column", gap: 8, padding: 12 }}>
      <PinField id="reset-pin-new" label="New PIN" error={pinForm.formState.errors.newPin?.message} reg={pinForm.register("newPin")} />
      <PinField id="reset-pin-repeat" label="Repeat PIN" error={pinForm.formState.errors.repeatPin?.message} reg={pinForm.register("repeatPin")} />
      <button type="submit">Submit</button>
    </form>
  );
}

export function ChangePasswordWidget({ onClose }: WidgetProps) {
  const userId = useLoginStore((s) => s.userid);
  const [sending, setSending] = useState(true);
  const [countdown, setCountdown] = useState<number | null>(null);
  const asked = useRef(false);
  useCoreEvent("OnLogoutEvent", onClose);

  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    const id = toast.loading("Kode OTP sedang dikirim");
    sendOtp(userId).then(
      (answer) => {
        toast.success(OTP_SENT_TEXT, { id });
        setCountdown(otpCountdownSeconds(answer));
        setSending(false);
      },
      (e) => {
        toast.error(otpFailureText(e), { id });
        setSending(false);
        onClose();
      },
    );
  }, [userId, onClose]);

  return (
    <div data-widget="stk-setting-change-password" style={{ position: "relative" }}>
      {sending && (
        <div data-testid="widget-spinner" style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center" }}>
          <LoadingSpinner />
        </div>
      )}
      {countdown !== null && <ResetPasswordForm userId={userId} countdown={countdown} isWidget />}
    </div>
  );
}

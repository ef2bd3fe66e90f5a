// The PIN reset in two steps (a code sent by the back end, then the new PIN), the body of the reset
// widget and of a new account's first PIN, with the form parts the other security widgets share.
// PINs and codes live in the forms only. The reset closes itself when a sign-out begins
// ("OnLogoutEvent").
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useRef, useState, type FormEventHandler, type ReactNode } from "react";
import { useForm, type UseFormRegisterReturn } from "react-hook-form";
import { z } from "zod";

import { useConfirm, type Confirm } from "../common/confirm";
import { SecretField } from "../forms/secret_field";
import { useAuth, useCoreEvent } from "../../context/auth/auth_provider";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { isSessionExpiredError, ownMessage, rejectionText } from "../../libraries/request_error";
import "./pin_widgets.css";
import { resetPinRequest, resetPinSetNewPin, resetPinVerification } from "../../libraries/commands.generated";

/** Six characters exactly, one message for both bounds. */
export const pinRule = (message: string) => z.string().min(6, message).max(6, message);

export const resetPinOtpSchema = z.object({ otp: z.string().min(6, "Invalid OTP code entered.") });

export const resetPinNewSchema = z
  .object({
    newPin: pinRule("New PIN is required"),
    repeatPin: pinRule("You need to enter the same 6-digit pin"),
  })
  .refine((v) => v.newPin === v.repeatPin, { message: "PIN don't match", path: ["repeatPin"] });

export const okDialog = (confirm: Confirm, title: string, message: string) =>
  confirm({ title, message, confirmText: "Ok", confirmOnly: true, width: 260 });

/** The two standard failure dialogs: an ended session signs out after its dialog. */
export async function failureDialog(
  confirm: Confirm,
  logout: (nowarn?: boolean) => Promise<void>,
  title: string,
  e: unknown,
  message = ownMessage(e),
) {
  if (isSessionExpiredError(e)) {
    await okDialog(confirm, title, "Your session has been expired!");
    await logout(true).catch(() => undefined);
    return;
  }
  await okDialog(confirm, title, message);
}

export function PinField({ id, label, error, reg }: { id: string; label: string; error?: string; reg: UseFormRegisterReturn }) {
  return <SecretField id={id} label={label} error={error} reg={reg} maxLength={6} placeholder="Contoh: 123456" />;
}

/** A security form: its fields in a column and the submit button at the foot. */
export function SecurityForm({ kind, onSubmit, submit, busy, children }: { kind: string; onSubmit: FormEventHandler; submit: string; busy?: boolean; children: ReactNode }) {
  return (
    <form data-widget={kind} className="kp-security-form" onSubmit={onSubmit} noValidate>
      {children}
      <button type="submit" className="kp-button-orange kp-security-submit" disabled={busy}>
        {submit}
      </button>
    </form>
  );
}

export interface WidgetProps {
  onClose: () => void;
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
    resetPinRequest().catch((e) => failureDialog(confirm, logout, "Failed to change PIN", e));
  }, [confirm, logout]);

  const submitOtp = otpForm.handleSubmit(async ({ otp }) => {
    try {
      await resetPinVerification(otp);
      setStep("pin");
    } catch (e) {
      await failureDialog(confirm, logout, "Failed to change PIN", e, rejectionText(e));
    }
    otpForm.reset();
    setTimeout(() => otpForm.setFocus("otp"), 0);
  });

  const submitPin = pinForm.handleSubmit(async ({ newPin }) => {
    try {
      await resetPinSetNewPin(newPin);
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
      <SecurityForm kind="stk-setting-reset-pin" onSubmit={submitOtp} submit="Submit">
        <SecretField
          id="reset-pin-otp"
          label="Verification Code"
          placeholder="********"
          error={otpForm.formState.errors.otp?.message}
          reg={otpForm.register("otp")}
        />
      </SecurityForm>
    );
  }
  return (
    <SecurityForm kind="stk-setting-reset-pin" onSubmit={submitPin} submit="Submit">
      <PinField id="reset-pin-new" label="New PIN" error={pinForm.formState.errors.newPin?.message} reg={pinForm.register("newPin")} />
      <PinField id="reset-pin-repeat" label="Repeat PIN" error={pinForm.formState.errors.repeatPin?.message} reg={pinForm.register("repeatPin")} />
    </SecurityForm>
  );
}

// Change password: a code is sent on opening, then the reset form sets the new password with it.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";

import { LoadingSpinner } from "../../components/common/loading";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useCoreEvent } from "../../context/auth/auth_provider";
import { useLoginStore } from "../../context/auth/auth_stores";
import { otpCountdownSeconds, otpFailureText, OTP_SENT_TEXT, sendOtp } from "../../components/auth/otp";
import { ResetPasswordForm } from "../../components/auth/reset_password_form";
import type { WidgetProps } from "../../components/pin/pin_widgets";
import { useCloseWidget } from "./security_widget_close";

export const CHANGE_PASSWORD_FRAME = { width: 400, height: 490 } as const;

export function ChangePasswordBody({ onClose }: WidgetProps) {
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
      (e: unknown) => {
        toast.error(otpFailureText(e), { id });
        setSending(false);
        onClose();
      },
    );
  }, [userId, onClose]);

  return (
    <div data-widget="stk-setting-change-password" style={{ position: "relative", height: "100%" }}>
      {sending && (
        <div data-testid="widget-spinner" style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center" }}>
          <LoadingSpinner />
        </div>
      )}
      {countdown !== null && <ResetPasswordForm userId={userId} countdown={countdown} isWidget />}
    </div>
  );
}

export default function ChangePasswordWidget({ record }: WidgetComponentProps) {
  const close = useCloseWidget(record.id);
  return (
    <Widget id={record.id} title="Change password" {...CHANGE_PASSWORD_FRAME} noMax noResize>
      <ChangePasswordBody onClose={close} />
    </Widget>
  );
}

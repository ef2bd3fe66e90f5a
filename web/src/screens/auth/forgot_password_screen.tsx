// "/forgot-password": asks for a password-reset code for a user name.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useState, type FormEventHandler, type ReactNode } from "react";
import { useForm } from "react-hook-form";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { z } from "zod";

import { LoadingSpinner } from "../../components/common/loading";
import { noAuto } from "../../components/forms/secret_field";
import { ownMessage } from "../../libraries/request_error";
import { otpCountdownSeconds, otpFailureText, OTP_SENT_TEXT, sendOtp } from "../../components/auth/otp";

export const usernameSchema = z.object({ username: z.string().min(1, "Username is mandatory") });
type UsernameValues = z.infer<typeof usernameSchema>;

export const fieldError = { color: "#E0342B", fontSize: 11, fontStyle: "italic", margin: "2px 0 0" } as const;
export { noAuto };

function BackHeading({ title }: { title: string }) {
  const navigate = useNavigate();
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <button type="button" aria-label="back" onClick={() => navigate("/login?nowarn=true")}>
        ←
      </button>
      <h1 style={{ color: "#F58220", fontSize: 20, margin: 0 }}>{title}</h1>
    </div>
  );
}

/** A recovery step: its form centred on the screen under a heading that leads back to the sign-in. */
export function StepForm(props: { screen: string; title: string; params?: string; onSubmit: FormEventHandler; children: ReactNode }) {
  return (
    <section data-screen={props.screen} data-params={props.params} style={{ display: "flex", justifyContent: "center", paddingTop: 48 }}>
      <form onSubmit={props.onSubmit} noValidate style={{ width: "40%", display: "flex", flexDirection: "column", gap: 12 }}>
        <BackHeading title={props.title} />
        {props.children}
      </form>
    </section>
  );
}

export function ForgotPasswordScreen() {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const { register, handleSubmit, reset, setFocus, formState } = useForm<UsernameValues>({
    resolver: zodResolver(usernameSchema),
    defaultValues: { username: "" },
  });
  useEffect(() => setFocus("username"), [setFocus]);

  const onSubmit = handleSubmit(async ({ username }) => {
    setBusy(true);
    try {
      const answer = await sendOtp(username);
      toast.info(OTP_SENT_TEXT);
      navigate(`/reset-password/${username}/${otpCountdownSeconds(answer)}`);
    } catch (e) {
      console.error(ownMessage(e));
      toast.error(otpFailureText(e));
    } finally {
      setBusy(false);
      reset();
      setTimeout(() => setFocus("username"), 0);
    }
  });

  return (
    <StepForm screen="ForgotPasswordScreen" title="Forgot Password" onSubmit={onSubmit}>
      <label htmlFor="forgot-username">Username</label>
      <input id="forgot-username" placeholder="e.g. quendral123" {...noAuto} {...register("username")} />
      {formState.errors.username && <p style={fieldError}>{formState.errors.username.message}</p>}
      <button type="submit" disabled={busy}>
        Kirim OTP {busy && <LoadingSpinner size={14} />}
      </button>
    </StepForm>
  );
}
